#pragma once
#include <optional>
#include <string>

struct Game;
struct Machine;

// The state a session dump shows: name=value lines, then the Board by probe colour.
std::string DumpState(const Game& game);
// The letter a dump writes for a Cell of that probe colour: . M G X E B $, or ? for another.
char CellLetter(int probe);

// The state of the game running on `pc` at this moment, for a host's dump between two of the
// game's steps; none while no game runs on it (before the program starts, after it ends).
std::optional<std::string> RunningGameState(const Machine& pc);

// While it lives, RunningGameState(game.pc) reads `game`.
class RunningGame {
 public:
  explicit RunningGame(const Game& game);
  ~RunningGame();
  RunningGame(const RunningGame&) = delete;
  RunningGame& operator=(const RunningGame&) = delete;

 private:
  const Game& game_;
};
