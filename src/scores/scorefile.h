#pragma once
#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// The ten best games, kept in a small text file in the game folder.
constexpr const char* ScoreFileName = "DELVORIX.SCR";

struct ScoreEntry {
  std::string Initials;
  double EntryScore = 0;
  int16_t EntryLevel = 0;
  std::string EntryDate;
  bool operator==(const ScoreEntry&) const = default;
};

// Slots 1..10 are the file's lines, best first; slot 11 takes a new entry before sorting and
// is dropped after it; slot 0 is never used.
using TopTen = std::array<ScoreEntry, 12>;

// What an empty slot holds, in the file and in a fresh table.
ScoreEntry EmptyEntry();
// Ten empty slots; slots 0 and 11 blank.
TopTen EmptyTopTen();

// The file's bytes for slots 1..10: lines ended CR LF, then the end-of-file byte 26.
std::string ScoreFileText(const TopTen& table);

// Where a rewrite touches the disk. Each call works like its POSIX namesake (-1 on failure);
// tests swap single members to fail at each step.
struct ScoreFileOps {
  int (*open)(const char* path);  // a new file for writing, truncated if it exists
  ssize_t (*write)(int fd, const void* bytes, size_t count);
  int (*sync)(int fd);
  int (*close)(int fd);
  int (*rename)(const char* from, const char* to);
  int (*syncFolder)(const char* folder);
};
extern const ScoreFileOps SystemScoreFileOps;

// Both write the whole file beside the old one and rename it over it, so that whatever
// happens the folder holds either the old table or the new one, whole. False when the new
// file could not be put in place; the old one is then untouched.
bool CreateScoreFile(const std::string& path = ScoreFileName,
                     const ScoreFileOps& ops = SystemScoreFileOps);
bool WriteScoreFile(const TopTen& table, const std::string& path = ScoreFileName,
                    const ScoreFileOps& ops = SystemScoreFileOps);

enum class ScoreRead { Read, Missing, Damaged };

// Fills `table` afresh from the file. The file is never trusted: anything but ten well-formed
// lines reads as Damaged. On Missing or Damaged the table is EmptyTopTen().
ScoreRead ReadScoreFile(TopTen& table, const std::string& path = ScoreFileName);

// A damaged file is moved aside to DELVORIX.BAD in the same folder, replacing an older one.
std::string DamagedFileName(const std::string& path = ScoreFileName);
bool SetAsideScoreFile(const std::string& path = ScoreFileName,
                       const ScoreFileOps& ops = SystemScoreFileOps);

// Orders slots 1..11 by score, highest first, with the game's own passes (equal scores are
// exchanged too). Gives the slot where the entry from slot 11 ended.
int SortTopTen(TopTen& table);

// Whether a game's final score enters the table: not 0, and not below slot 10's.
bool Qualifies(const TopTen& table, double score);
