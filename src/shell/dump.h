#pragma once
#include <string>

struct Game;

// The state a session dump shows: name=value lines, then the Board by probe colour.
std::string DumpState(const Game& game);
// The letter a dump writes for a Cell of that probe colour: . M G X E B $, or ? for another.
char CellLetter(int probe);
