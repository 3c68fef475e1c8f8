#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pc/clock.h"
#include "pc/keyboard.h"

// A key the player pressed or let go of, at its emulated time.
struct KeyEvent {
  uint64_t at = 0;
  Key key;
  bool down = true;
  bool operator==(const KeyEvent&) const = default;
};

// The game folder's files that the program writes, by name: their bytes, or none when absent.
using FolderFiles = std::map<std::string, std::optional<std::string>>;

// A session as a save holds it: its start, its keys, the moment it was saved, and the files the
// program writes as they were when it began, so that a replay of it sees what it saw.
struct SavedSession {
  int64_t startHundredths = 12LL * 3600 * 100;
  int month = 1, day = 1, year = 1991;
  std::vector<KeyEvent> keys;
  uint64_t end = 0;
  FolderFiles filesAtStart;
};

// A save is a plain session script: the files in comment lines ("# file NAME =HEX", continued
// by "# file NAME +HEX" lines of at most SaveChunkBytes each, or "# file NAME none"), then
// clock, date, the keys and "end". Saves come from anyone, so what a load takes is bounded:
// the file's size, and how far into the session it ends (a load replays all of it flat out).
inline constexpr size_t SaveBytesMax = 64u << 20;
inline constexpr uint64_t SaveHoursMax = 100;
inline constexpr uint64_t SaveEndMax = SaveHoursMax * 3600 * PitHz;
inline constexpr size_t SaveChunkBytes = 1024;

// The text of a save: what the session holds of it (the top ten, not a damaged table set aside).
std::string SavedSessionText(const SavedSession& saved);
// Reads one back; throws ScriptError (line 0: the file itself). A plain file only (no FIFO, no
// device), no longer than SaveBytesMax, ending within SaveEndMax, whose file lines name the
// game's own top ten and nothing else. Shots and dumps in it are left out.
SavedSession LoadSavedSession(const std::string& path);
// Writes a save under a name that nobody has taken (never over a file there, nor through a
// link), whole or not at all. False when it could not, or when it would not load back (too
// long a session), with the reason in `why`.
bool WriteSave(const std::string& path, const SavedSession& saved, std::string* why = nullptr);
// The next free delvorix-save-N.txt in `folder`, after the highest number there, so that the
// latest is always the highest (none left after 999999999: empty); and the latest one there
// (none: empty).
std::string NextSaveName(const std::string& folder);
std::string LatestSaveName(const std::string& folder);
