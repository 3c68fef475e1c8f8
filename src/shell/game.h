/*
 * Gathers the score, positions, flags and clock readings of one game in a single object, together
 * with the machine it runs on, so that rule functions need just a Game reference.
 */
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "board/sprites.h"
#include "platform/machine.h"

// The state the game's rules share, under the names the rules use for it.
struct Game {
  explicit Game(Machine& machine) : pc(machine) {}

  // A reference, so the machine must outlive the Game, and one Game cannot be assigned to another.
  Machine& pc;
  std::array<ImageArray, SpriteCount> sprites{};

  double Score = 0;
  double GoldValue = 0;
  int16_t Men = 0, MenLost = 0;
  int16_t Level = 0, GoldCount = 0;
  int16_t EndReason = 0;
  int16_t SoundOff = 0;
  int16_t ManCol = 0, ManRow = 0;
  int16_t Creature1Col = 0, Creature1Row = 0, Creature2Col = 0, Creature2Row = 0;
  int16_t Creature1Dir = 0, Creature2Dir = 0, Creature1Steps = 0, Creature2Steps = 0;
  int16_t Creature1Gone = 0, Creature2Gone = 0, CreatureMoveAgain = 0;
  int16_t HazardsOn = 0;
  std::array<int16_t, 11> HazardCol{}, HazardRow{};
  int16_t ExitShown = 0, ExitReached = 0;
  std::string LevelStartClock, CreatureClock, ValueClock, SavedClock;
  std::array<int16_t, 13> MenX{};
};
