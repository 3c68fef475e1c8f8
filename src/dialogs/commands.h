#pragma once

struct Game;

// The letter commands of play. Each sets the GameClock back, so its time does not count.
void QuitQuestion(Game& game);
void PauseGame(Game& game);
void ToggleSound(Game& game);
void RemoveBlocks(Game& game);
