#pragma once
#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "pc/game_names.h"

// The ten best games, kept in a small text file in the game folder (ScoreFileName).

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

// Where the score file meets the disk. Each call works like its POSIX namesake (-1 or a
// negative count on failure, with errno set); tests swap single members to fail at each step.
struct ScoreFileOps {
  int (*openRead)(const char* path);
  ssize_t (*read)(int fd, void* bytes, size_t count);
  int (*open)(const char* path);  // a new file for writing; fails when the name is taken
  ssize_t (*write)(int fd, const void* bytes, size_t count);
  int (*sync)(int fd);
  int (*close)(int fd);
  int (*rename)(const char* from, const char* to);
  int (*syncFolder)(const char* folder);
  int (*mayWrite)(const char* path);  // 0 when the player may write the file, as access(W_OK)
  int (*openOld)(const char* path);   // the file itself for writing over, never through a link
  int (*lock)(int folder);            // the folder's exclusive lock, at once or EWOULDBLOCK
};
extern const ScoreFileOps SystemScoreFileOps;

// Asked between two tries while another game holds the folder's lock: the window answers
// meanwhile. False gives the wait up, and the update with it (EWOULDBLOCK). Without one, a try
// comes every few milliseconds for at most LockWaitMs.
using LockWait = std::function<bool()>;
constexpr int LockWaitMs = 20000;

enum class ScoreRead { Read, Missing, Damaged, Unreadable };

// Fills `table` afresh from the file. Missing means no such file; a file that is there but
// cannot be opened or read is Unreadable, with the reason in `error`. The lines are read
// field by field (blanks before a field skipped, a number up to a blank or comma, a text up to
// the next comma); only a file that reading cannot get through is Damaged. Whenever the result
// is not Read, the table is EmptyTopTen().
ScoreRead ReadScoreFile(TopTen& table, const std::string& path = ScoreFileName,
                        int* error = nullptr, const ScoreFileOps& ops = SystemScoreFileOps);

// What the table screen reads: the file as ReadScoreFile reads it, but under the folder's lock,
// so that another game's rewrite in place is never read half-way. Without the lock (given up,
// or none to be had) the file is read all the same.
ScoreRead LookAtScoreFile(TopTen& table, const std::string& path = ScoreFileName,
                          int* error = nullptr, const ScoreFileOps& ops = SystemScoreFileOps,
                          const LockWait& wait = {});

// What an update of the file did. Every update takes the folder's lock, reads the file as it is
// on disk at that moment and writes a whole new file beside it that is renamed over it, so a
// reader always finds the old table or the new one, and two games ending together both count.
// Where no new file can be put in its place (a folder the player may not write) or it would
// split the file from its other names (hard links), the file is rewritten in place instead.
struct ScoreFileUpdate {
  ScoreRead found = ScoreRead::Missing;  // what the file held when the update began
  std::string keptAs;                    // where a damaged file was set aside, "" if nowhere
  bool saved = true;  // false: a write that was due failed, and nothing was written over
  int error = 0;      // errno of the read or write that failed
  TopTen table{};     // what the file holds now: as written, or as read
  int entryAt = 0;    // the new entry's slot 1..10; 0 when it did not stay in the table
};

// At a game's end, before the qualifying test: a missing file is created and a damaged one set
// aside and replaced by an empty table, so a whole file is always left behind.
ScoreFileUpdate PrepareScoreFile(const std::string& path = ScoreFileName,
                                 const ScoreFileOps& ops = SystemScoreFileOps,
                                 const LockWait& wait = {});
// Sorts `entry` into the table on disk now (never into one read earlier) and writes it.
ScoreFileUpdate AddToScoreFile(const ScoreEntry& entry, const std::string& path = ScoreFileName,
                               const ScoreFileOps& ops = SystemScoreFileOps,
                               const LockWait& wait = {});

// A file of the game's (the score file, the set-aside one) put back as it was at an earlier
// moment, when play goes on from there: under the folder's lock, only while it still holds
// `expected` (none: no file), by the same writer as a new table. `bytes` none removes it.
enum class PutBack { Done, LeftAlone, Failed };
PutBack PutBackScoreFile(const std::string& path, const std::optional<std::string>& expected,
                         const std::optional<std::string>& bytes, int* error = nullptr,
                         const ScoreFileOps& ops = SystemScoreFileOps, const LockWait& wait = {});

// One of the game's files as a copy of the program keeps it: the first GameFileMax bytes of a
// plain file, more than the game ever reads of one; none for no file, or for one that is no plain
// file (a FIFO, a device), which is never waited on.
constexpr size_t GameFileMax = 64 * 1024 + 1;
std::optional<std::string> ReadGameFile(const std::string& path);

// A damaged file is moved aside in its own folder under the first of DELVORIX.BAD,
// DELVORIX.BAD.1, DELVORIX.BAD.2 ... that is free (name `number`); nothing is ever replaced.
std::string DamagedFileName(const std::string& path = ScoreFileName, int number = 0);

// Orders slots 1..11 by score, highest first, with the game's own passes (equal scores are
// exchanged too). Gives the slot where the entry from slot 11 ended.
int SortTopTen(TopTen& table);

// Whether a game's final score enters the table: not 0, and not below slot 10's.
bool Qualifies(const TopTen& table, double score);
