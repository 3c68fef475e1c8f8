#include "dialogs/gameover.h"

#include "dialogs/program_end.h"
#include "state/game.h"

Stage GameOver(Game&) { return Stage::AnotherGame; }  // waiting for its rules
Stage AnotherGame(Game& game) { ProgramEnd(game.pc); }  // waiting for its rules
