#pragma once
#include <string>

struct Game;

// The state a session dump shows: name=value lines, then the Board by probe colour.
std::string DumpState(const Game& game);
