#include "state/game.h"

#include <cmath>
#include <cstdio>

#include "platform/speaker.h"

void GameTone(Game& game, int freqHz, float durationTicks) {
  if (game.SoundOff == 0) PlayTone(game.pc, freqHz, durationTicks);
}

void GameTune(Game& game, const char* commands, const char* reference) {
  if (game.SoundOff == 0) PlayTune(game.pc, commands, {reference});
}

void ResetLevelState(Game& game) {
  game.Creature1Steps = game.Creature2Steps = 0;
  game.HazardsOn = 0;
  game.Creature1Gone = game.Creature2Gone = 0;
  game.EndReason = 0;
}

std::string NumberText(double value) {
  char digits[64];
  // Whole numbers up to 16 significant digits print plainly; beyond, in exponent form.
  if (std::fabs(value) < 1e16)
    std::snprintf(digits, sizeof digits, "%.0f", std::fabs(value));
  else
    std::snprintf(digits, sizeof digits, "%.15E", std::fabs(value));
  return std::string(value < 0 ? "-" : " ") + digits;
}
