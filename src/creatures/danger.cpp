#include "creatures/danger.h"

#include "board/cells.h"
#include "board/geometry.h"
#include "creatures/hazards.h"
#include "creatures/loseman.h"
#include "creatures/sight.h"
#include "runtime/timer.h"
#include "state/game.h"

namespace {

// A creature looks this way round.
constexpr Direction Looks[] = {DirUp, DirDown, DirRight, DirLeft};

struct Sight {
  int fromCol = 0, fromRow = 0;
  CellStep sweep{};
  int targetCol = 0, targetRow = 0;
};

bool LookFrom(const Game& game, int fromCol, int fromRow, Sight& sight) {
  for (const Direction look : Looks) {
    const CellStep sweep = DirStep[look];
    for (int col = fromCol, row = fromRow; OnBoard(col, row);
         col += sweep.dCol, row += sweep.dRow) {
      const int colour = ProbeCell(game, col, row);
      if (colour == CellMan) {
        sight = {fromCol, fromRow, sweep, col, row};
        return true;
      }
      if (EndsLine(colour)) break;
    }
  }
  return false;
}

void Shoot(Game& game, const Sight& sight) {
  GameTune(game, "o0 X", "MBL16CDEFGAB");
  for (int blink = 0; blink < 3; ++blink) {
    StampCell(game, SpriteCreature, sight.fromCol, sight.fromRow);
    WaitTicks(game.pc, 1);
    EraseCell(game, sight.fromCol, sight.fromRow);
    WaitTicks(game.pc, 1);
  }
  StampCell(game, SpriteCreature, sight.fromCol, sight.fromRow);
  // The bolt starts on the creature's own Cell and blanks it: the creature stays unseen
  // until it next moves.
  for (int col = sight.fromCol, row = sight.fromRow;;
       col += sight.sweep.dCol, row += sight.sweep.dRow) {
    StampCell(game, SpriteBolt, col, row);
    WaitTicks(game.pc, 1);
    EraseCell(game, col, row);
    WaitTicks(game.pc, 1);
    // Tested after the drawing, so the man's own Cell is hit too: from a creature at (5, 3) to the
    // man at (5, 6), the bolt shows on rows 3, 4, 5 and 6.
    if (col == sight.targetCol && row == sight.targetRow) break;
  }
  LoseMan(game);
}

}  // namespace

void DangerCheck(Game& game) {
  // Comes first because a hazard's shot ends in LoseMan, which erases or moves the man before the
  // creatures look.
  if (game.HazardsOn != 0) HazardSight(game);
  Sight sight;
  // The || stops at the first sighting, so at most one creature shoots per check.
  const bool seen =
      (game.Creature1Gone != 1 && LookFrom(game, game.Creature1Col, game.Creature1Row, sight)) ||
      (game.Creature2Gone != 1 && LookFrom(game, game.Creature2Col, game.Creature2Row, sight));
  if (seen) Shoot(game, sight);
}
