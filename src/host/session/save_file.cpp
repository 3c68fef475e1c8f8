/*
 * Turns a session into script text and back. The program's files at the start travel as hex in "#
 * file" comment lines, ahead of the start lines, the keys and the end. On loading, ScriptReader
 * hands the comments to FileLines while LoadSavedSession gathers the commands, so both fill one
 * SavedSession, and a broken rule throws ScriptError. Saves are numbered in their names, the
 * highest number in a folder being the latest, and a save whose name is already taken is refused.
 */
#include "host/session/save_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "host/files/game_files.h"
#include "host/session/script.h"
#include "host/session/script_recorder.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view SavePrefix = "delvorix-save-";
constexpr std::string_view SaveSuffix = ".txt";
constexpr std::string_view FileLine = "# file ";
constexpr size_t SaveNumberDigits = 9;
constexpr uint64_t LastSaveNumber = 999'999'999;

std::string Hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Appends to `out` rather than replacing it, which is how continuation lines add to a file. Only
// lower-case digits pass, as Hex writes them; on failure `out` may already hold the bytes before
// the bad pair.
bool Unhex(std::string_view text, std::string& out) {
  if (text.size() % 2) return false;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  for (size_t i = 0; i < text.size(); i += 2) {
    const int hi = nibble(text[i]), lo = nibble(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
  }
  return true;
}

// The "# file" lines of a save, as they are read: each file's first line, then its own
// continuation lines, so that no line of it is longer than a script's line may be.
class FileLines {
 public:
  explicit FileLines(FolderFiles& files) : files_(files) {}

  // After the name comes "none" (the file was absent), "=" with the first hex bytes, or "+" with
  // more of them. Other comments are passed over. So "=4142" followed by "+43" for the same name
  // gives the bytes "ABC".
  void Line(std::string_view line, int number) {
    if (!line.starts_with(FileLine)) return;
    const std::string_view rest = line.substr(FileLine.size());
    const size_t blank = rest.find(' ');
    const std::string_view name = rest.substr(0, blank);
    const std::string_view value =
        blank == std::string_view::npos ? std::string_view{} : rest.substr(blank + 1);
    if (OneOf(name, PassedOverFileNames)) {
      continues_.clear();
      return;
    }
    // A save comes from anyone: a name that is not the program's own refuses the whole of it.
    if (!OneOf(name, SavedFileNames))
      throw ScriptError{number, "a save may carry only the game's own " +
                                    std::string(SavedFileNames[0]) + ", not " + Printable(name)};
    const std::string key(name);
    if (value.starts_with('+')) {
      // continues_ names a file only after its "=" line was accepted, so the optional dereferenced
      // below holds a value.
      if (continues_ != key) throw ScriptError{number, "a file line goes on from none"};
      if (!Unhex(value.substr(1), *files_[key])) throw ScriptError{number, "bad file line"};
      return;
    }
    if (files_.count(key)) throw ScriptError{number, key + " given twice"};
    // Cleared before the value is looked at, so that no "+" line can follow "none".
    continues_.clear();
    if (value == "none") {
      files_[key] = std::nullopt;
      return;
    }
    std::string bytes;
    if (!value.starts_with('=') || !Unhex(value.substr(1), bytes))
      throw ScriptError{number, "bad file line"};
    files_[key] = std::move(bytes);
    continues_ = key;
  }

 private:
  FolderFiles& files_;
  std::string continues_;  // the file that a "+" line goes on with
};

std::string HoursText() { return std::to_string(SaveHoursMax) + " hours"; }

std::optional<uint64_t> SaveNumber(std::string_view name) {
  if (!name.starts_with(SavePrefix) || !name.ends_with(SaveSuffix)) return std::nullopt;
  // The prefix ends in "-" and the suffix starts with ".", so the two cannot overlap in a short
  // name and the length cannot wrap below zero.
  const std::string_view digits =
      name.substr(SavePrefix.size(), name.size() - SavePrefix.size() - SaveSuffix.size());
  // The limit on digits also keeps stoull from overflowing.
  if (digits.empty() || digits.size() > SaveNumberDigits ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return std::stoull(std::string(digits));
}

std::optional<uint64_t> LatestSaveNumber(const std::string& folder) {
  std::optional<uint64_t> latest;
  std::error_code e;
  // A folder that cannot be opened gives no entries, and so no latest number.
  for (const auto& entry : fs::directory_iterator(folder, e)) {
    const auto n = SaveNumber(entry.path().filename().string());
    if (n && (!latest || *n > *latest)) latest = n;
  }
  return latest;
}

bool WriteAll(int fd, std::string_view bytes) {
  // write may take only part of the bytes, so the rest is offered again until none is left.
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Puts `bytes` at `path` when no file is there: written under a private name of its own first
// (made new, so never through a link), then linked to its name, which fails when it is taken.
bool WriteNew(const std::string& path, std::string_view bytes, std::string& why) {
  // The temporary file sits in the target's own folder because link and rename work only within
  // one file system.
  const fs::path target(path);
  std::string temp =
      (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  ::fchmod(fd, 0644);
  bool ok = WriteAll(fd, bytes);
  if (!ok) why = std::strerror(errno);
  // close can report a write error that came late; an earlier reason is kept.
  if (::close(fd) != 0 && ok) {
    ok = false;
    why = std::strerror(errno);
  }
  if (ok && ::link(temp.c_str(), path.c_str()) != 0) {
    // Kept aside because lstat below sets errno anew.
    const int error = errno;
    struct stat st {};
    // A folder without hard links: the name is looked at instead, and taken at once.
    const bool noLinks =
        error == EPERM || error == ENOSYS || error == EOPNOTSUPP || error == EMLINK;
    // rename would replace an existing file, so lstat must first find nothing there, not even a
    // dangling link. After the rename the temporary name is gone and needs no unlink.
    if (noLinks && ::lstat(path.c_str(), &st) != 0 && errno == ENOENT &&
        ::rename(temp.c_str(), path.c_str()) == 0)
      return true;
    ok = false;
    why = error == EEXIST ? "the name is taken" : std::strerror(error);
  }
  ::unlink(temp.c_str());
  return ok;
}

}  // namespace

std::string SavedSessionText(const SavedSession& saved) {
  std::string out = "# a saved session: delvorix --load FILE goes on from its end\n";
  for (const auto& [name, bytes] : saved.filesAtStart) {
    // Other names would be of no use in a save, since FileLines does not take them.
    if (!OneOf(name, SavedFileNames)) continue;
    const std::string head = std::string(FileLine) + name + ' ';
    if (!bytes) {
      out += head + "none\n";
      continue;
    }
    const std::string_view all = *bytes;
    size_t at = 0;
    // The body runs at least once, so an empty file gets a bare "=" line and stays distinct from
    // an absent one. A file of two and a half chunks gives one "=" line and two "+" lines.
    do {
      out += head + (at == 0 ? '=' : '+') + Hex(all.substr(at, SaveChunkBytes)) + '\n';
      at += SaveChunkBytes;
    } while (at < all.size());
  }
  out += StartLines(saved.startHundredths, saved.month, saved.day, saved.year);
  for (const KeyEvent& k : saved.keys) out += KeyLine(k.at, k.down, k.key);
  out += EndLine(saved.end);
  return out;
}

SavedSession LoadSavedSession(const std::string& path) {
  SavedSession saved;
  FileLines files(saved.filesAtStart);
  ScriptReader::Limits limits;
  limits.plainFileOnly = true;
  limits.maxBytes = SaveBytesMax;
  limits.comments = [&files](std::string_view line, int number) { files.Line(line, number); };
  ScriptReader reader(path, limits);
  saved.startHundredths = reader.start().startHundredths;
  saved.month = reader.start().month;
  saved.day = reader.start().day;
  saved.year = reader.start().year;
  std::optional<uint64_t> end;
  // A load replays the whole session flat out: one that goes on for ever is refused.
  auto bound = [](const ScriptCommand& c) {
    if (c.at > SaveEndMax)
      throw ScriptError{c.line, "a save holds at most " + HoursText() + " of play"};
  };
  while (const auto c = reader.Next()) {
    // The first end counts, and commands after it are dropped.
    if (end) continue;  // read on for the file lines, which are comments anywhere
    if (c->op == ScriptOp::Press || c->op == ScriptOp::Release) {
      bound(*c);
      saved.keys.push_back({c->at, c->key, c->op == ScriptOp::Press});
    } else if (c->op == ScriptOp::End) {
      bound(*c);
      end = c->at;
    }
  }
  // The end is exclusive: a key stamped exactly at it does not belong to the session.
  if (end) std::erase_if(saved.keys, [&](const KeyEvent& k) { return k.at >= *end; });
  // Without an end line the session stops one cycle after its last key, so that this key still
  // falls inside: a last key at 500 gives 501.
  saved.end = end ? *end : saved.keys.empty() ? 0 : saved.keys.back().at + 1;
  return saved;
}

bool WriteSave(const std::string& path, const SavedSession& saved, std::string* why) {
  std::string reason;
  bool ok = false;
  // Checked before the text is built, with the same limit that loading applies to each command.
  if (saved.end > SaveEndMax) {
    reason = "a save holds at most " + HoursText() + " of play";
  } else if (const std::string text = SavedSessionText(saved); text.size() > SaveBytesMax) {
    reason = "a save is at most " + std::to_string(SaveBytesMax) + " bytes";
  } else {
    ok = WriteNew(path, text, reason);
  }
  // Left empty on success.
  if (why) *why = reason;
  return ok;
}

std::string NextSaveName(const std::string& folder) {
  // Gaps are not filled: with saves 1 and 5 the next is 6. An empty name means the numbers have
  // run out.
  const auto latest = LatestSaveNumber(folder);
  if (latest && *latest >= LastSaveNumber) return {};
  return std::string(SavePrefix) + std::to_string(latest ? *latest + 1 : 1) +
         std::string(SaveSuffix);
}

std::string LatestSaveName(const std::string& folder) {
  const auto latest = LatestSaveNumber(folder);
  return latest ? std::string(SavePrefix) + std::to_string(*latest) + std::string(SaveSuffix)
                : std::string{};
}
