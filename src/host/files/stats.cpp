#include "host/files/stats.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "pc/clock.h"
#include "pc/machine.h"
#include "shell/dump.h"

namespace {

// Beyond any real count, and far from overflowing when added to.
constexpr int64_t Largest = int64_t{1} << 50;
// The file is a few short lines; a larger one is not ours.
constexpr std::streamsize LargestFile = 16 * 1024;

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

std::optional<int64_t> Count(std::string_view text) {
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value < 0 || value > Largest)
    return std::nullopt;
  return value;
}

// The file's names, in the order it writes them.
constexpr struct {
  const char* name;
  int64_t PlayStats::*field;
} Fields[] = {
    {"games", &PlayStats::games},
    {"levels_completed", &PlayStats::levels},
    {"furthest_level", &PlayStats::furthest},
    {"men_lost", &PlayStats::menLost},
    {"ended_out_of_time", &PlayStats::outOfTime},
    {"ended_out_of_men", &PlayStats::outOfMen},
    {"ended_all_levels_done", &PlayStats::allLevels},
    {"best_score", &PlayStats::best},
    {"best_score_assisted", &PlayStats::bestAssisted},
    {"seconds_played", &PlayStats::playedSeconds},
};

// A value of the running game's state, from its name=value lines; none when it is not there.
std::optional<int64_t> Value(std::string_view state, std::string_view name) {
  size_t at = 0;
  while (at < state.size()) {
    size_t end = state.find('\n', at);
    if (end == std::string_view::npos) end = state.size();
    const std::string_view line = state.substr(at, end - at);
    if (line.size() > name.size() && line.substr(0, name.size()) == name &&
        line[name.size()] == '=') {
      const std::string_view text = line.substr(name.size() + 1);
      int64_t value = 0;
      const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
      if (error == std::errc{} && stop == text.data() + text.size()) return value;
      return std::nullopt;
    }
    if (line == "board") break;  // the Board's rows follow, no values
    at = end + 1;
  }
  return std::nullopt;
}

std::string Minutes(int64_t seconds) {
  const int64_t h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
  char text[48];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(h),
                static_cast<long long>(m), static_cast<long long>(s));
  return text;
}

}  // namespace

PlayStats ParseStats(std::string_view text) {
  PlayStats stats;
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view name = Trimmed(line.substr(0, eq));
    const std::optional<int64_t> value = Count(Trimmed(line.substr(eq + 1)));
    if (!value) continue;
    for (const auto& f : Fields)
      if (name == f.name) stats.*f.field = *value;
  }
  return stats;
}

std::string StatsText(const PlayStats& stats) {
  std::string out = "# DELVORIX keeps the history of this folder's games here.\n";
  for (const auto& f : Fields)
    out += std::string(f.name) + "=" + std::to_string(stats.*f.field) + "\n";
  return out;
}

PlayStats LoadStats(const std::string& path, std::string* why) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    if (errno != ENOENT && why) *why = "cannot read " + path + ": " + std::strerror(errno);
    return {};
  }
  std::string text(static_cast<size_t>(LargestFile) + 1, '\0');
  file.read(text.data(), LargestFile + 1);
  text.resize(static_cast<size_t>(file.gcount()));
  if (text.size() > static_cast<size_t>(LargestFile)) {
    if (why) *why = path + " is too large to be the games' history; starting a new one";
    return {};
  }
  return ParseStats(text);
}

bool SaveStats(const std::string& path, const PlayStats& stats, std::string* why) {
  const auto fail = [&](const std::string& doing, int error) {
    if (why) *why = "cannot " + doing + ": " + std::strerror(error);
    return false;
  };
  // mkstemp makes a new file of a name nobody else has (O_EXCL): nothing there, a link neither.
  std::string fresh = path + ".XXXXXX";
  const int fd = mkstemp(fresh.data());
  if (fd < 0) return fail("write " + path, errno);
  const std::string text = StatsText(stats);
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  int error = done == text.size() ? 0 : (errno ? errno : EIO);
  // As readable as any file the game writes; mkstemp's is the owner's alone.
  if (!error && fchmod(fd, 0644) != 0) error = errno;
  if (!error && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && !error) error = errno;
  // rename replaces a link of that name with the file; it never follows it.
  if (!error && std::rename(fresh.c_str(), path.c_str()) != 0) error = errno;
  if (!error) return true;
  std::remove(fresh.c_str());
  return fail("write " + path, error);
}

std::vector<std::string> StatsLines(const PlayStats& s) {
  const auto row = [](std::string_view what, const std::string& value) {
    std::string line(what);
    const size_t width = StatsColumns - value.size();
    if (line.size() < width) line.append(width - line.size(), '.');
    return line + value;
  };
  const auto n = [](int64_t v) { return std::to_string(v); };
  return {
      row("Games played ", " " + n(s.games)),
      row("Levels completed ", " " + n(s.levels)),
      row("Furthest level ", " " + n(s.furthest)),
      row("Men lost ", " " + n(s.menLost)),
      "",
      "Endings:",
      row("  time ran out ", " " + n(s.outOfTime)),
      row("  no men left ", " " + n(s.outOfMen)),
      row("  every level done ", " " + n(s.allLevels)),
      "",
      row("Best score ", " " + n(s.best)),
      row("Best score with assists ", " " + n(s.bestAssisted)),
      row("Time played ", " " + Minutes(s.playedSeconds)),
  };
}

bool StatsWatch::Watch(const std::optional<std::string>& state, uint64_t nowCycles, bool assisted) {
  if (!state) return false;
  const int64_t level = Value(*state, "Level").value_or(0);
  const int64_t lost = Value(*state, "MenLost").value_or(0);
  const int64_t reason = Value(*state, "EndReason").value_or(0);
  const int64_t score = Value(*state, "Score").value_or(0);
  // Time in a game, forward only: a rewind takes the clock back, and that is no time played.
  if (inGame_ && !over_ && lastCycles_ && nowCycles > *lastCycles_) {
    cycles_ += nowCycles - *lastCycles_;
    stats_.playedSeconds += static_cast<int64_t>(cycles_ / PitHz);
    cycles_ %= PitHz;
    changed_ = true;
  }
  lastCycles_ = nowCycles;

  if (level <= 0) {
    inGame_ = false;  // between games: the next level 1 is a new one
    return false;
  }
  // A game over and play again: the next game, unless the host went back into this one (the
  // game goes from its end to the next without a wait between, where level 0 would show).
  const bool nextGame = over_ && reason == 0 && !wentBack_;
  if (!inGame_ || nextGame) {
    inGame_ = true;
    counted_ = over_ = false;
    level_ = level;
    menLost_ = lost;  // a game loaded from a save lost those before
  }
  // The most this game reached: what a rewind undid and play did again counts once.
  if (level > level_) {
    stats_.levels += level - level_;
    level_ = level;
    changed_ = true;
  }
  if (level > stats_.furthest) {
    stats_.furthest = level;
    changed_ = true;
  }
  if (lost > menLost_) {
    stats_.menLost += lost - menLost_;
    menLost_ = lost;
    changed_ = true;
  }
  if (reason < 1 || reason > 3) {
    over_ = false;  // in play, or rewound past its end into play again
    return false;
  }
  const auto endCount = [&](int64_t r) -> int64_t& {
    return r == 1 ? stats_.outOfTime : r == 2 ? stats_.outOfMen : stats_.allLevels;
  };
  if (over_ && reason == endReason_) {
    // The same end, seen at another of the host's waits, as it was when it came.
    if (score <= endScore_) return false;
    endScore_ = score;
    int64_t& best = endAssisted_ ? stats_.bestAssisted : stats_.best;
    best = std::max(best, std::min(score, Largest));
    changed_ = true;
    return true;
  }
  over_ = true;
  wentBack_ = false;
  if (counted_) {
    // Rewound past its end and ended again: the game's end is the last one.
    --endCount(endReason_);
    if (endReason_ == 3) --stats_.levels;
  } else {
    ++stats_.games;
    counted_ = true;
  }
  endReason_ = reason;
  endScore_ = score;
  endAssisted_ = assisted;
  ++endCount(reason);
  if (reason == 3) ++stats_.levels;  // the last level, which no next one follows
  int64_t& best = assisted ? stats_.bestAssisted : stats_.best;
  best = std::max(best, std::clamp<int64_t>(score, 0, Largest));
  changed_ = true;
  return true;
}

StatsKeeper::StatsKeeper(std::string path)
    : path_(std::move(path)), watch_(LoadStats(path_, &problem_)) {}

void StatsKeeper::Watch(const Machine& m, bool assisted) {
  if (!watch_.Watch(RunningGameState(m), m.clock.now, assisted)) {
    if (watch_.changed()) saved_ = false;
    return;
  }
  saved_ = false;
  std::string why;
  if (!Save(&why)) problem_ = why;
}

bool StatsKeeper::Save(std::string* why) {
  if (saved_ || !watch_.changed()) return true;
  saved_ = SaveStats(path_, watch_.stats(), why);
  return saved_;
}
