/*
 * Turns a Game into readable text and keeps a per-thread list of the games in play, so that a host
 * holding just a Machine can find the right one. RunningGame adds its game to the list on
 * construction and takes it out on destruction; RunningGameState searches that list and hands the
 * match to DumpState.
 */
#include "shell/dump.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "board/cells.h"
#include "board/geometry.h"
#include "state/game.h"

namespace {

// Rounds to a whole number without a decimal point: 1234.0 gives "1234", where std::to_string
// would give "1234.000000".
std::string Whole(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", value);
  return text;
}

// The games running now on this thread; a host asks between two of a game's steps, on the
// game's own thread.
thread_local std::vector<const Game*> running;

}  // namespace

char CellLetter(int probe) {
  switch (probe) {
    case CellEmpty:
      return '.';
    case CellMan:
      return 'M';
    case CellGold:
      return 'G';
    case CellSolid:
      return 'X';
    case CellExit:
      return 'E';
    case CellBlock:
      return 'B';
    case CellBonus:
      return '$';
    default:
      return '?';
  }
}

std::string DumpState(const Game& game) {
  std::string out;
  auto field = [&out](const char* name, const std::string& value) {
    out += name;
    out += '=';
    out += value;
    out += '\n';
  };
  field("Score", Whole(game.Score));
  field("Level", std::to_string(game.Level));
  field("Men", std::to_string(game.Men));
  field("GoldCount", std::to_string(game.GoldCount));
  field("GoldValue", Whole(game.GoldValue));
  field("EndReason", std::to_string(game.EndReason));
  field("Time", game.TimeShown);
  field("ExitShown", std::to_string(game.ExitShown));
  field("Creature1Gone", std::to_string(game.Creature1Gone));
  field("Creature2Gone", std::to_string(game.Creature2Gone));
  field("HazardsOn", std::to_string(game.HazardsOn));
  field("MenLost", std::to_string(game.MenLost));
  field("SoundOff", std::to_string(game.SoundOff));
  out += "board\n";
  for (int row = 1; row <= BoardRows; ++row) {
    // Cells count from 1 and ProbeCell takes the column before the row, so each text line is one
    // Board row, read left to right.
    for (int col = 1; col <= BoardColumns; ++col) out += CellLetter(ProbeCell(game, col, row));
    out += '\n';
  }
  return out;
}

std::optional<std::string> RunningGameState(const Machine& pc) {
  for (const Game* game : running)
    if (&game->pc == &pc) return DumpState(*game);
  return std::nullopt;
}

// The list holds addresses, not copies, so the game must outlive this object.
RunningGame::RunningGame(const Game& game) : game_(game) { running.push_back(&game_); }

RunningGame::~RunningGame() { std::erase(running, &game_); }
