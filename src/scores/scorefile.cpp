#include "scores/scorefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

#include "state/game.h"

namespace {

constexpr int FileLines = 10;
constexpr char EndOfFileMark = 26;
// The longest line the game writes is under 50 characters; anything much longer is not ours.
constexpr size_t LineMax = 80;
// Ten lines of the longest kind with their CR LF: enough to find every line or its fault.
constexpr size_t ReadMax = FileLines * (LineMax + 2) + 1;
constexpr const char* DamagedName = "DELVORIX.BAD";

// ---- writing ----

int OpenNew(const char* path) {
  return ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
}

int SyncFolder(const char* folder) {
  const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  const int result = ::fsync(fd);
  ::close(fd);
  return result;
}

std::string FolderOf(const std::string& path) {
  const std::string folder = std::filesystem::path(path).parent_path().string();
  return folder.empty() ? "." : folder;
}

bool WriteAll(const ScoreFileOps& ops, int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ops.write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // a write that makes no progress would loop for ever
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// The new table goes into a file of its own first; only a whole, synced file is renamed over
// the old one, and rename replaces it in one step.
bool ReplaceFile(const std::string& path, std::string_view bytes, const ScoreFileOps& ops) {
  const std::string temp = path + ".new";
  const int fd = ops.open(temp.c_str());
  if (fd < 0) return false;
  bool ok = WriteAll(ops, fd, bytes) && ops.sync(fd) == 0;
  if (ops.close(fd) != 0) ok = false;
  if (ok && ops.rename(temp.c_str(), path.c_str()) == 0) {
    // The new table is in place and whole; a folder that cannot be synced changes nothing.
    ops.syncFolder(FolderOf(path).c_str());
    return true;
  }
  ::unlink(temp.c_str());
  return false;
}

// ---- reading ----

// The head of the file, or nothing when it is not a regular file we can open.
std::optional<std::string> ReadHead(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string text(ReadMax, '\0');
  size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  text.resize(got);
  return text;
}

// Line `last` may end at the end of the file or at the end-of-file mark instead of a CR LF.
std::optional<std::string_view> NextLine(std::string_view text, size_t& at, bool last) {
  std::string_view rest = text.substr(at);
  std::string_view line;
  const size_t end = rest.find('\n');
  if (end != std::string_view::npos) {
    line = rest.substr(0, end);
    at += end + 1;
  } else if (last) {
    line = rest.substr(0, rest.find(EndOfFileMark));
    at = text.size();
  } else {
    return std::nullopt;
  }
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.size() > LineMax) return std::nullopt;
  return line;
}

void SkipBlanks(std::string_view& s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
}

// A number ends at a blank, a comma or the line end; blanks after it up to the comma go too.
std::string_view NumberToken(std::string_view& s) {
  SkipBlanks(s);
  const size_t end = std::min(s.find(' '), s.find(','));
  const std::string_view token = s.substr(0, end);
  s.remove_prefix(token.size());
  SkipBlanks(s);
  return token;
}

bool TakeComma(std::string_view& s) {
  if (s.empty() || s.front() != ',') return false;
  s.remove_prefix(1);
  return true;
}

bool ParseScore(std::string_view token, double& score) {
  const char* end = token.data() + token.size();
  const auto [ptr, ec] = std::from_chars(token.data(), end, score);
  return !token.empty() && ec == std::errc{} && ptr == end && std::isfinite(score) &&
         std::floor(score) == score;
}

bool ParseLevel(std::string_view token, int16_t& level) {
  const char* end = token.data() + token.size();
  int value = 0;
  const auto [ptr, ec] = std::from_chars(token.data(), end, value);
  if (token.empty() || ec != std::errc{} || ptr != end || value < INT16_MIN || value > INT16_MAX)
    return false;
  level = static_cast<int16_t>(value);
  return true;
}

bool ValidInitials(std::string_view s) {
  if (s == "---" || s == "???") return true;
  if (s.empty() || s.size() > 3) return false;
  for (const char c : s)
    if (c < 65 || c > 122) return false;
  return true;
}

// mm-dd-yyyy, as the date service gives it.
bool ValidDate(std::string_view s) {
  if (s.size() != 10) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    const bool dash = i == 2 || i == 5;
    if (dash ? s[i] != '-' : (s[i] < '0' || s[i] > '9')) return false;
  }
  return true;
}

// Each field takes only its own characters, so control codes and binary bytes are refused
// wherever they stand.
bool ParseLine(std::string_view line, ScoreEntry& entry) {
  SkipBlanks(line);
  const size_t comma = line.find(',');
  if (comma == std::string_view::npos) return false;
  const std::string_view initials = line.substr(0, comma);
  line.remove_prefix(comma);
  if (!TakeComma(line) || !ParseScore(NumberToken(line), entry.EntryScore)) return false;
  if (!TakeComma(line) || !ParseLevel(NumberToken(line), entry.EntryLevel)) return false;
  if (!TakeComma(line)) return false;
  SkipBlanks(line);
  if (!ValidInitials(initials) || !ValidDate(line)) return false;
  entry.Initials = initials;
  entry.EntryDate = line;
  return true;
}

}  // namespace

const ScoreFileOps SystemScoreFileOps{OpenNew, ::write, ::fsync, ::close, ::rename, SyncFolder};

ScoreEntry EmptyEntry() { return ScoreEntry{"---", 0, 0, "00-00-0000"}; }

TopTen EmptyTopTen() {
  TopTen table{};
  for (int i = 1; i <= FileLines; ++i) table[i] = EmptyEntry();
  return table;
}

std::string ScoreFileText(const TopTen& table) {
  std::string text;
  for (int i = 1; i <= FileLines; ++i) {
    const ScoreEntry& e = table[i];
    text += e.Initials + "," + NumberText(e.EntryScore) + " ," + NumberText(e.EntryLevel) + " ," +
            e.EntryDate + "\r\n";
  }
  text += EndOfFileMark;
  return text;
}

bool CreateScoreFile(const std::string& path, const ScoreFileOps& ops) {
  return WriteScoreFile(EmptyTopTen(), path, ops);
}

bool WriteScoreFile(const TopTen& table, const std::string& path, const ScoreFileOps& ops) {
  return ReplaceFile(path, ScoreFileText(table), ops);
}

ScoreRead ReadScoreFile(TopTen& table, const std::string& path) {
  table = EmptyTopTen();
  const std::optional<std::string> text = ReadHead(path);
  if (!text) return ScoreRead::Missing;

  TopTen read{};
  size_t at = 0;
  for (int i = 1; i <= FileLines; ++i) {
    const std::optional<std::string_view> line = NextLine(*text, at, i == FileLines);
    if (!line || !ParseLine(*line, read[i])) return ScoreRead::Damaged;
  }
  // What follows the tenth line is never read, as in the game's own reader.
  table = std::move(read);
  return ScoreRead::Read;
}

std::string DamagedFileName(const std::string& path) {
  return (std::filesystem::path(FolderOf(path)) / DamagedName).string();
}

bool SetAsideScoreFile(const std::string& path, const ScoreFileOps& ops) {
  if (ops.rename(path.c_str(), DamagedFileName(path).c_str()) != 0) return false;
  ops.syncFolder(FolderOf(path).c_str());
  return true;
}

int SortTopTen(TopTen& table) {
  int newAt = 11;
  for (int p = 2; p <= 12; ++p) {
    for (int m = 11; m >= p; --m) {
      // Less than or equal: equal scores change places too, as they always have.
      if (table[m - 1].EntryScore <= table[m].EntryScore) {
        std::swap(table[m - 1], table[m]);
        if (newAt == m)
          newAt = m - 1;
        else if (newAt == m - 1)
          newAt = m;
      }
    }
  }
  return newAt;
}

bool Qualifies(const TopTen& table, double score) {
  return score != 0 && !(table[10].EntryScore > score);
}
