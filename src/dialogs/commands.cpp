#include "dialogs/commands.h"

#include "state/game.h"

// Waiting for their rules.
void QuitQuestion(Game&) {}
void PauseGame(Game&) {}
void ToggleSound(Game&) {}
void RemoveBlocks(Game&) {}
