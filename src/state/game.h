#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "pc/machine.h"
#include "runtime/graphics.h"
#include "runtime/number_text.h"
#include "state/sprite_id.h"

// A level with hazards has this many; every level has this much gold.
constexpr int Hazards = 4;
constexpr int GoldPieces = 12;

// The state the game's rules share, under the names the rules use for it: plain values, so
// that a copy taken between two stages goes on exactly as the original would. Compared whole,
// it tells the main loop whether a pass did anything.
struct RuleValues {
  double Score = 0;
  double GoldValue = 0;
  int16_t Men = 0, MenLost = 0;
  int16_t Level = 0, GoldCount = 0;
  int16_t EndReason = 0;  // 1 time limit, 2 no men left, 3 all levels done
  int16_t SoundOff = 0;
  int16_t ManCol = 0, ManRow = 0;
  int16_t Creature1Col = 0, Creature1Row = 0, Creature2Col = 0, Creature2Row = 0;
  int16_t Creature1Dir = 0, Creature2Dir = 0;  // 1 up, 2 down, 3 right, 4 left
  int16_t Creature1Steps = 0, Creature2Steps = 0;
  int16_t Creature1Gone = 0, Creature2Gone = 0, CreatureMoveAgain = 0;
  int16_t HazardsOn = 0;
  std::array<int16_t, 11> HazardCol{}, HazardRow{};  // indexed from 1, room for 10, Hazards used
  int16_t ExitShown = 0, ExitReached = 0;
  std::string LevelStartClock, CreatureClock, ValueClock, SavedClock;
  std::array<int16_t, 13> MenX{};  // indexed from 1, room for 12
  std::string TimeShown = "0:00";  // what the TIME field says, m:ss, for outside checks

  bool operator==(const RuleValues&) const = default;
};

struct GameValues : RuleValues {
  std::array<ImageArray, SpriteCount> sprites{};
  // Passes of play in a row that did something without emulated time moving: a few settle
  // every moment, and a runaway one is caught by its count (see PlayPass).
  int busyPassesAtOneMoment = 0;
};

// The values and the machine they run on. Every rule folder includes this; it includes only
// the platform.
struct Game : GameValues {
  explicit Game(Machine& machine) : pc(machine) {}

  Machine& pc;
};

// Every tone and tune of the game goes through these: they are skipped while SoundOff is 1,
// and the waits around them stay, so the game keeps its pace with sound off.
void GameTone(Game& game, int freqHz, float durationTicks);
// "o0 X" style: `commands` with each X taking the next of `references`.
void GameTune(Game& game, const char* commands, const char* reference);

// What a level leaves behind that the next must not inherit: the creatures' step counters and
// gone flags, the hazards' flag and the end reason. The next level's set-up does the rest.
void ResetLevelState(Game& game);
