#include "dialogs/begin.h"

#include "platform/keyboard.h"
#include "state/game.h"

void BeginLevelPrompt(Game& game) {  // waiting for its rules
  FlushKeys(game.pc);
  ReadAnyKey(game.pc);
}
