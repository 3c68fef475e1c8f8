#include "runtime/picture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "pc/machine.h"

namespace {

constexpr size_t FileExistsNameMax = 79;
constexpr size_t LoadPictureNameMax = 127;
constexpr int HeaderBytes = 128;
constexpr uint8_t PcxManufacturer = 10;
constexpr size_t StoreWords = 32001;

// Closes the descriptor whatever way the load ends.
struct FileHandle {
  int fd = -1;
  ~FileHandle() {
    if (fd >= 0) close(fd);
  }
};

// The name as far as the game's file names go, in `folder` when there is one.
std::string FilePath(const std::string& name, size_t maxLength, const std::string& folder = {}) {
  const std::string cut = name.substr(0, std::min(maxLength, std::strlen(name.c_str())));
  if (cut.empty() || folder.empty() || cut[0] == '/') return cut;
  return folder + "/" + cut;
}

// Opens a file for reading, never a directory; a FIFO with no writer does not block.
int OpenForReading(const std::string& path) {
  if (path.empty()) return -1;
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

// Reads as much as it can; a read error counts as the end of the file.
size_t ReadSome(int fd, uint8_t* buffer, size_t size) {
  size_t got = 0;
  while (got < size) {
    const ssize_t n = read(fd, buffer + got, size - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

// Puts decoded bytes into display memory, line by line and plane by plane, dropping whatever
// falls outside the page.
class PictureWriter {
 public:
  PictureWriter(Display& d, int x, int y, int bytesPerLine, bool fourPlanes)
      : display_(d),
        page_(d.drawPage),
        shift_(x & 7),
        column_(x >> 3),  // rounds towards minus infinity, like x & 7
        row_(y),
        bytesPerLine_(bytesPerLine),
        fourPlanes_(fourPlanes) {}

  // Whether anything further could still land on the page.
  bool Live() const { return bytesPerLine_ > 0 && row_ < ScreenHeight; }

  void Put(uint8_t v, int count) {
    for (int k = 0; k < count; ++k) {
      Write(v);
      if (++index_ == bytesPerLine_) NextLine();
    }
  }

 private:
  void Write(uint8_t v) {
    if (row_ < 0 || row_ >= ScreenHeight) return;
    const int at = column_ + index_;
    const uint8_t planeMask = fourPlanes_ ? static_cast<uint8_t>(1 << plane_) : oneLineMask_;
    const uint8_t rotated = static_cast<uint8_t>((v >> shift_) | (v << (8 - shift_)));
    const uint8_t keepHi = static_cast<uint8_t>(0xFF >> shift_);
    if (at >= 0 && at < BytesPerRow) Merge(at, rotated, keepHi, planeMask);
    if (shift_ && at + 1 >= 0 && at + 1 < BytesPerRow)
      Merge(at + 1, rotated, static_cast<uint8_t>(~keepHi), planeMask);
  }

  void Merge(int at, uint8_t v, uint8_t mask, uint8_t planeMask) {
    const uint32_t address =
        static_cast<uint32_t>(page_ + BytesPerRow * row_ + at) & (PlaneBytes - 1);
    for (int p = 0; p < 4; ++p) {
      if (!((planeMask >> p) & 1)) continue;
      uint8_t& b = display_.planes[p][address];
      b = static_cast<uint8_t>((b & ~mask) | (v & mask));
    }
  }

  void NextLine() {
    index_ = 0;
    if (fourPlanes_ && ++plane_ < 4) return;
    plane_ = 0;
    ++row_;
    oneLineMask_ = 0x0F;  // the first line of a one-plane file reaches plane 0 only
  }

  Display& display_;
  int32_t page_;
  int shift_;
  int column_;
  int row_;
  int bytesPerLine_;
  bool fourPlanes_;
  int index_ = 0;
  int plane_ = 0;
  uint8_t oneLineMask_ = 0x01;
};

}  // namespace

int FileExists(const std::string& name) {
  FileHandle file{OpenForReading(FilePath(name, FileExistsNameMax))};
  return file.fd >= 0 ? -1 : 0;
}

int PictureExists(const Machine& m, const std::string& name) {
  FileHandle file{OpenForReading(FilePath(name, FileExistsNameMax, m.pictureFolder))};
  return file.fd >= 0 ? -1 : 0;
}

int LoadPicture(Machine& m, const std::string& name, int x, int y) {
  FileHandle file{OpenForReading(FilePath(name, LoadPictureNameMax, m.pictureFolder))};
  if (file.fd < 0) return -1;

  // A short header reads as zeros past its end; an empty file is not a picture.
  std::array<uint8_t, HeaderBytes> header{};
  if (ReadSome(file.fd, header.data(), header.size()) == 0 || header[0] != PcxManufacturer)
    return -2;
  ++m.display.changes;
  const int bytesPerLine = header[66] | (header[67] << 8);
  PictureWriter writer(m.display, x, y, bytesPerLine, header[65] == 4);

  std::array<uint8_t, 8192> block{};
  size_t have = 0, at = 0;
  auto next = [&](uint8_t& v) {
    if (at == have) {
      have = ReadSome(file.fd, block.data(), block.size());
      at = 0;
      if (have == 0) return false;
    }
    v = block[at++];
    return true;
  };

  uint8_t code = 0;
  while (writer.Live() && next(code)) {
    if ((code & 0xC0) == 0xC0) {
      uint8_t value = 0;
      if (!next(value)) break;         // a run cut off by the end of the file writes nothing
      writer.Put(value, code & 0x3F);  // a count of 0 writes nothing
    } else {
      writer.Put(code, 1);
    }
  }
  return 0;
}

void SaveScreen(Machine& m) {
  Display& d = m.display;
  d.screenStore.assign(StoreWords, 0);
  size_t b = 0;
  for (const auto& plane : d.planes)
    for (int i = 0; i < PageBytes; i += 2, b += 2)
      d.screenStore[1 + b / 2] = static_cast<uint16_t>(plane[i] | (plane[i + 1] << 8));
}

void RestoreScreen(Machine& m) {
  Display& d = m.display;
  if (d.screenStore.size() < StoreWords) return;  // nothing saved yet
  ++d.changes;
  size_t b = 0;
  for (auto& plane : d.planes)
    for (int i = 0; i < PageBytes; i += 2, b += 2) {
      const uint16_t word = d.screenStore[1 + b / 2];
      plane[i] = static_cast<uint8_t>(word);
      plane[i + 1] = static_cast<uint8_t>(word >> 8);
    }
}
