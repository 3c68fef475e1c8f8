#pragma once

// The stages of a run. Each returns the next, so a long session never deepens the stack.
enum class Stage { GameStart, LevelSetUp, Play, LevelCompleted, GameOver, AnotherGame, End };
