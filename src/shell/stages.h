#pragma once

struct Game;

// The stages of a run. Each returns the next, so a long session never deepens the stack.
enum class Stage { GameStart, LevelSetUp, Play, End };

Stage RunStage(Stage stage, Game& game);
