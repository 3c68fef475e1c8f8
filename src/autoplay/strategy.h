#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "autoplay/dialogs.h"
#include "autoplay/paths.h"
#include "autoplay/recent.h"
#include "autoplay/screen.h"

// What the player means to do in play, and the little it remembers between looks: where the
// creatures were, which Cells are hazards, and when the next timed step is due.

struct Move {
  enum Kind { None, Arrow, RemoveBlocks } kind = None;
  Dir dir = DirUp;
};

struct StrategyOptions {
  int keyGapTicks = 2;                          // the fastest the player presses keys
  std::function<void(const std::string&)> log;  // told what the player thinks, when set
};

class Strategy {
 public:
  explicit Strategy(StrategyOptions options = {}) : options_(options) {}
  void StartLevel(int level);

  int level() const { return level_; }
  // One look at the Board in play at emulated time `now`; `mayPress` when the player's hands
  // are free. Returns what to press now.
  Move Look(const BoardView& view, const Status& status, uint64_t now, bool mayPress);

  struct Tracked {
    int cell = -1;
    bool visible = false;
  };
  const std::vector<Tracked>& creatures() const { return creatures_; }
  const std::vector<int>& hazards() const { return hazards_; }
  std::string Describe() const;

 private:
  void Clock(const std::string& time, uint64_t now, bool interrupted);
  void Hazards(const BoardView& view, uint64_t now);
  void Creatures(const BoardView& view, const Grid& g, int gold, uint64_t now);
  Danger DangerOn(const Grid& g, const BoardView& view) const;
  int TicksToStep(uint64_t now) const;
  Move Decide(const Grid& g, int man, const Danger& danger, const Status& status, uint64_t now);
  Route TrapRoute(const Grid& g, int man, const Danger& danger);
  // A walk to a Cell at least `near` and at most `far` from every creature where no step of
  // theirs can corner the man; none when he is at one already.
  Route Refuge(const Grid& g, int man, const Danger& danger, int near, int far);
  Move Guard(const Grid& g, int man, const Danger& danger, const Route& route, uint64_t now);
  // Walk, answered from the last few walks when one was asked the same.
  Route KnownWalk(const Grid& g, int from, const CellSet& goals, const Danger& danger,
                  const WalkCosts& costs);

  StrategyOptions options_;
  int level_ = 0;
  int alive_ = 0;  // creatures still on the Board, as far as the player knows
  std::vector<Tracked> creatures_;
  std::vector<int> hazards_;
  std::vector<std::pair<int, uint64_t>> hazardSightings_;  // Cells seen as a hazard, since when
  bool firstLook_ = true;
  std::vector<std::pair<int, uint64_t>> graves_;  // where a creature died, and until when it blinks

  // The timed steps come when the LevelClock's seconds change.
  std::string lastTime_;
  uint64_t lastTimeLook_ = 0;
  bool phaseKnown_ = false;
  uint64_t stepFrom_ = 0, stepTo_ = 0;

  // The key just pressed and whether its effect has shown yet.
  bool awaiting_ = false;
  int awaitFrom_ = -1;
  uint64_t awaitUntil_ = 0;
  std::string awaitTime_;
  uint64_t exitSeenAt_ = 0;
  uint64_t busyUntil_ = 0;

  // A plan for boxing a creature in, kept while the creatures stay where they were.
  std::vector<Dir> plan_;
  size_t planAt_ = 0;
  int planMan_ = -1;
  std::vector<int> planCreatures_;
  std::vector<int> standbyFor_;  // the creatures' Cells the waiting places were found for
  CellSet standby_;
  int standbyNear_ = 0;

  bool interrupted_ = false;
  std::string lastPicture_;  // the last quiet look, for the log
  std::string beforeInterruption_;
  int lastMan_ = -1, manBefore_ = -1;

  int lastGold_ = -1;
  uint64_t goldSince_ = 0;
  bool daring_ = false;

  uint64_t stuckSince_ = 0;
  bool stuck_ = false;

  // A look asks for up to four walks (the exit or the gold, a bonus, the same without danger,
  // a waiting place) and one push plan; the next look mostly asks the same.
  struct WalkQuestion {
    Grid g;
    int from;
    CellSet goals;
    Danger danger;
    WalkCosts costs;
    bool operator==(const WalkQuestion&) const = default;
  };
  Recent<WalkQuestion, Route, 4> walks_;
  // A push plan depends on the Board, the man, the blocks looked at, who shoots now and,
  // through what a push is worth, where the creatures are.
  struct PushQuestion {
    Grid g;
    int man;
    std::vector<int> blocks, creatures, shooters;
    bool operator==(const PushQuestion&) const = default;
  };
  Recent<PushQuestion, PushPlan, 1> pushes_;
  PushSpace pushSpace_;
  // Where to step, with the man at `man` wanting to go `want` (-1: nowhere) and `movesLeft`
  // moves before the next timed step.
  struct GuardQuestion {
    Grid g;
    int man, want, movesLeft;
    Danger danger;
    bool operator==(const GuardQuestion&) const = default;
  };
  Recent<GuardQuestion, Move, 2> guards_;
  Move Guarded(const Grid& g, int man, const Danger& danger, int want, int movesLeft) const;
};
