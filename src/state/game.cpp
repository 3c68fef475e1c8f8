/*
 * Puts the SoundOff check in front of the sound runtime, and clears the per-level flags while
 * score, men and level number carry over.
 */
#include "state/game.h"

#include "runtime/sound.h"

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
