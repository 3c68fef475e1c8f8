/*
 * Opens the file by descriptor, so that O_EXCL can refuse an existing one, then wraps it in a
 * stdio stream for the writing. The first failure is stored in error_ and turns ok() false, after
 * which writes, flushes and seeks return at once. Close() gives the final verdict, since buffered
 * bytes may fail only then.
 */
#include "host/files/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

OutputFile::OutputFile(std::string path, Mode mode) : path_(std::move(path)) {
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == Mode::New ? O_EXCL : O_TRUNC);
  const int fd = ::open(path_.c_str(), flags, 0644);
  if (fd < 0) {
    FailWithErrno(errno == EEXIST && mode == Mode::New ? "will not write over" : "cannot write");
    return;
  }
  file_ = fdopen(fd, "wb");
  if (!file_) {
    // Noted before close, which may change errno.
    FailWithErrno("cannot write");
    ::close(fd);
  }
}

OutputFile::~OutputFile() {
  if (file_) std::fclose(file_);
}

// Keeps the first failure only, and must run before another call can change errno.
void OutputFile::FailWithErrno(const char* doing) {
  if (error_.empty()) error_ = std::string(doing) + " " + path_ + ": " + std::strerror(errno);
}

void OutputFile::Failed(const std::string& why) {
  if (!error_.empty()) return;
  if (file_ && std::ferror(file_) && errno != 0)
    FailWithErrno("cannot write");
  else
    error_ = "cannot write " + path_ + ": " + why;
}

bool OutputFile::Write(std::string_view bytes) {
  if (!ok()) return false;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
    FailWithErrno("cannot write");
  return ok();
}

bool OutputFile::Flush() {
  if (!ok()) return false;
  if (std::fflush(file_) != 0) FailWithErrno("cannot write");
  return ok();
}

bool OutputFile::SeekToStart() {
  if (!ok()) return false;
  if (std::fseek(file_, 0, SEEK_SET) != 0) FailWithErrno("cannot write");
  return ok();
}

bool OutputFile::Close() {
  if (!file_) return false;
  if (ok() && std::fflush(file_) != 0) FailWithErrno("cannot write");
  // fclose gives up the stream even when it fails, so file_ is cleared either way and the
  // destructor won't close it again.
  if (std::fclose(file_) != 0) FailWithErrno("cannot write");
  file_ = nullptr;
  return error_.empty();
}
