#pragma once
#include <cstdio>
#include <string>
#include <string_view>

// A file the program writes for the user (a recording, a WAV, a shot, a dump), each of whose
// failures, the close included, is kept as one line that names the file and says why.
class OutputFile {
 public:
  enum class Mode {
    Replace,  // made, or emptied and written anew
    New,      // made here and now; a file of that name that is there is never written over
  };

  OutputFile(std::string path, Mode mode);
  ~OutputFile();  // closes without a word: Close() is what tells
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // False once anything failed: nothing more is written then.
  bool ok() const { return file_ != nullptr && error_.empty(); }
  std::FILE* stdio() { return file_; }  // for writers that take a stream (libpng)
  const std::string& path() const { return path_; }

  bool Write(std::string_view bytes);
  bool Flush();
  bool SeekToStart();
  // Flushes and closes; true when every byte reached the file.
  bool Close();
  // Notes a failure of the writer using stdio(): errno's text if the stream failed, else `why`.
  void Failed(const std::string& why);
  // "cannot write PATH: why"; empty while all is well.
  const std::string& error() const { return error_; }

 private:
  void FailWithErrno(const char* doing);

  std::string path_;
  std::FILE* file_ = nullptr;
  std::string error_;
};
