#include "creatures/creatures.h"

#include <array>
#include <cstdint>

#include "board/cells.h"
#include "board/geometry.h"
#include "board/moves.h"
#include "board/search.h"
#include "creatures/danger.h"
#include "creatures/hazards.h"
#include "runtime/keys.h"
#include "runtime/random.h"
#include "runtime/timer.h"
#include "state/game.h"

namespace {

// A creature leaves a block behind when it moves with more counted steps than this, indexed
// by the direction of the move.
using Thresholds = std::array<int16_t, 5>;
constexpr Thresholds Creature1Thresholds{0, 10, 10, 10, 10};
constexpr Thresholds Creature2Thresholds{0, 12, 8, 13, 10};

// A Board where the only empty Cells outside the man's lines are boxed in would carry a
// trapped creature round for ever; after this many carries in one step it stays where it is.
constexpr int RespawnsPerStep = 4;

// One creature's share of the game state, so that both run through the same step.
struct Creature {
  int16_t& col;
  int16_t& row;
  int16_t& dir;
  int16_t& steps;
  int16_t& gone;
  const Thresholds& thresholds;
  bool deathToneAfterBlank;  // the second creature's dying tone comes a wait later
};

Creature First(Game& game) {
  return {game.Creature1Col,
          game.Creature1Row,
          game.Creature1Dir,
          game.Creature1Steps,
          game.Creature1Gone,
          Creature1Thresholds,
          false};
}

Creature Second(Game& game) {
  return {game.Creature2Col,
          game.Creature2Row,
          game.Creature2Dir,
          game.Creature2Steps,
          game.Creature2Gone,
          Creature2Thresholds,
          true};
}

void Reseed(Game& game) { Randomize(game.pc, ReadTimer(game.pc)); }

// 1..k.
int16_t DrawUpTo(Game& game, int k) {
  return static_cast<int16_t>(static_cast<int>(Random(game.pc) * static_cast<float>(k)) + 1);
}

// Any direction the game does not know moves up.
int Heading(int dir) { return dir >= DirUp && dir <= DirLeft ? dir : DirUp; }

// The Board's edges count as closed, whatever lies beyond them.
bool SideOpen(const Game& game, const Creature& c, int dir) {
  const int col = c.col + DirStep[dir].dCol, row = c.row + DirStep[dir].dRow;
  return OnBoard(col, row) && ProbeCell(game, col, row) == CellEmpty;
}

void MoveCreature(Game& game, Creature& c, int dir) {
  EraseCell(game, c.col, c.row);
  if (c.steps > c.thresholds[dir]) {
    StampCell(game, SpriteBlock, c.col, c.row);
    c.steps = 0;
  }
  c.col = static_cast<int16_t>(c.col + DirStep[dir].dCol);
  c.row = static_cast<int16_t>(c.row + DirStep[dir].dRow);
  StampCell(game, SpriteCreature, c.col, c.row);
  DangerCheck(game);
  GameTone(game, StepHz, StepTicks);
}

// Carries a trapped creature off to an empty Cell out of the man's lines. False when there is
// none: the creature is drawn back on its own Cell.
bool RespawnCreature(Game& game, Creature& c) {
  EraseCell(game, c.col, c.row);
  WaitTicks(game.pc, 5);
  CellPick pick;
  const auto free = [&game](int col, int row) {
    return col != game.ManCol && row != game.ManRow && ProbeCell(game, col, row) == CellEmpty;
  };
  const bool found = SearchCell(game, CellDraw{}, free, pick);
  if (found) {
    c.col = static_cast<int16_t>(pick.col);
    c.row = static_cast<int16_t>(pick.row);
  }
  StampCell(game, SpriteCreature, c.col, c.row);
  FlushKeys(game.pc);
  return found;
}

// Trapped with all the gold taken: it vanishes, blinks four times and is gone for the level.
void Die(Game& game, Creature& c) {
  for (int pass = 0; pass < 5; ++pass) {
    StampCell(game, SpriteCreature, c.col, c.row, PutMode::Xor);
    WaitTicks(game.pc, 2);
    if (!c.deathToneAfterBlank) GameTone(game, 100, 0.1f);
    EraseCell(game, c.col, c.row);
    WaitTicks(game.pc, 2);
    if (c.deathToneAfterBlank) GameTone(game, 100, 0.1f);
  }
  c.gone = 1;
}

// The way ahead is closed: pick an open side to set off on at the next step.
void BlockedSearch(Game& game, Creature& c) {
  int respawns = 0;
  int missedDraws = 0;
  for (;;) {
    Reseed(game);
    std::array<bool, 5> open{};
    bool anyOpen = false;
    for (int dir = DirUp; dir <= DirLeft; ++dir) {
      open[dir] = SideOpen(game, c, dir);
      anyOpen = anyOpen || open[dir];
    }
    if (!anyOpen) {
      if (game.GoldCount == GoldPieces) {
        Die(game, c);
        return;
      }
      if (respawns == RespawnsPerStep || !RespawnCreature(game, c)) return;
      ++respawns;
      missedDraws = 0;
    }
    c.dir = DrawUpTo(game, 4);
    game.CreatureMoveAgain = 1;
    if (open[c.dir]) return;
    // The timer stands still meanwhile, so the draws go round one cycle of the generator;
    // after a whole cycle nothing new can come, and the first open side is taken instead.
    // (This generator names every side within 35 draws of any seed, so it is only a guard.)
    if (anyOpen && ++missedDraws == DrawsPerTickCycle) {
      for (int dir = DirUp; dir <= DirLeft; ++dir) {
        if (open[dir]) {
          c.dir = static_cast<int16_t>(dir);
          return;
        }
      }
    }
  }
}

// Everything after a step's opening checks, for either creature.
void StepOnce(Game& game, Creature c) {
  ++c.steps;
  Reseed(game);
  if (DrawUpTo(game, 5) == 5) c.dir = DrawUpTo(game, 4);
  const int dir = Heading(c.dir);
  if (SideOpen(game, c, dir)) {
    MoveCreature(game, c, dir);
  } else {
    BlockedSearch(game, c);
  }
}

}  // namespace

void StepCreature1(Game& game) {
  if (game.HazardsOn != 0) ToggleHazards(game);
  DangerCheck(game);
  if (game.Creature1Gone == 1) return;
  StepOnce(game, First(game));
}

void StepCreature2(Game& game) {
  if (game.Creature2Gone == 1) return;
  DangerCheck(game);
  StepOnce(game, Second(game));
}
