#include "dialogs/completed.h"

#include "state/game.h"

Stage LevelCompleted(Game& game) {  // waiting for its rules
  return game.Level >= 10 ? Stage::GameOver : Stage::LevelSetUp;
}
