#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A little history of the games played in a game folder, kept by the host beside the top ten in
// a file of its own (the score file stays as the game has it). It is learnt from the running
// game's state between the game's steps and never enters the game.
struct PlayStats {
  int64_t games = 0;     // played to their end
  int64_t levels = 0;    // completed
  int64_t furthest = 0;  // the furthest level reached
  int64_t menLost = 0;
  int64_t outOfTime = 0, outOfMen = 0, allLevels = 0;  // how the games ended
  int64_t best = 0;           // the best score of a game played without assists
  int64_t bestAssisted = 0;   // ... of a game rewound or loaded
  int64_t playedSeconds = 0;  // of emulated time in games
  bool operator==(const PlayStats&) const = default;
};

// In the game folder, beside the score file: the history of the games whose top ten that is.
inline constexpr std::string_view StatsFileName = "delvorix-stats.txt";

// name=value lines; a line it cannot read, or a number out of range, is passed over.
PlayStats ParseStats(std::string_view text);
std::string StatsText(const PlayStats& stats);
// Nothing there: none yet. A file that cannot be read or is damaged costs only what it lost,
// with `why` saying so.
PlayStats LoadStats(const std::string& path, std::string* why = nullptr);
// Written under a private name beside it and renamed over it: a crash leaves the old file or the
// new, and a link of that name is replaced, never written through.
bool SaveStats(const std::string& path, const PlayStats& stats, std::string* why = nullptr);

struct Machine;

// The page the host shows: lines of text, the longest StatsColumns.
constexpr int StatsColumns = 44;
std::vector<std::string> StatsLines(const PlayStats& stats);

// Follows the games through the running game's state (RunningGameState's name=value lines),
// given at each of the host's waits.
class StatsWatch {
 public:
  explicit StatsWatch(PlayStats start = {}) : stats_(start) {}
  // `state`: none while no game runs; `nowCycles`: the emulated clock; `assisted`: the game has
  // been rewound or loaded. True when a game ended here (a moment to keep the history).
  bool Watch(const std::optional<std::string>& state, uint64_t nowCycles, bool assisted);
  // A rewind or a load took the game back: a game seen at its end and then in play again is the
  // same game, not the next.
  void WentBack() { wentBack_ = true; }
  const PlayStats& stats() const { return stats_; }
  // Something was counted since the start: there is history to keep.
  bool changed() const { return changed_; }

 private:
  PlayStats stats_;
  bool changed_ = false;
  bool inGame_ = false;
  bool counted_ = false;             // this game's end is in the history
  bool over_ = false;                // and the game is at its end now
  bool wentBack_ = false;            // since it was last at an end
  int64_t level_ = 0, menLost_ = 0;  // the most this game reached, so a rewind counts once
  int64_t endReason_ = 0, endScore_ = 0;
  bool endAssisted_ = false;
  std::optional<uint64_t> lastCycles_;
  uint64_t cycles_ = 0;  // played, short of a whole second
};

// The history of the game folder a host plays in: read at the start, watched at each of the
// host's waits, written when a game ends and when the program does.
class StatsKeeper {
 public:
  explicit StatsKeeper(std::string path);
  void Watch(const Machine& m, bool assisted);
  void WentBack() { watch_.WentBack(); }
  const PlayStats& stats() const { return watch_.stats(); }
  // Writes the history if there is anything new in it; false with `why` when it could not.
  bool Save(std::string* why);
  // Why the file could not be read or written, once; empty when all was well.
  std::string TakeProblem() { return std::exchange(problem_, {}); }

 private:
  std::string path_;
  std::string problem_;
  StatsWatch watch_;
  bool saved_ = false;  // what changed is in the file
};
