#include "creatures/loseman.h"

#include <cstdlib>

#include "board/cells.h"
#include "board/geometry.h"
#include "board/lines.h"
#include "board/search.h"
#include "runtime/graphics.h"
#include "runtime/keys.h"
#include "runtime/timer.h"
#include "state/game.h"

namespace {

constexpr SpriteId LossFrames[] = {SpriteMan, SpriteManLost1, SpriteManLost2, SpriteManLost3};
constexpr int LossFrameCount = 12;
constexpr int MenDisplayY = 184;
constexpr int MenSlots = 12;

// Where the man may come back: the full rule first; should the Board hold no such Cell, the
// creatures' neighbourhoods are given up, then the hazards' lines, so the game always goes on.
struct Placement {
  bool clearOfCreatures, clearOfHazards;
};
constexpr Placement Placements[] = {{true, true}, {false, true}, {false, false}};

// A creature's last Cell keeps the man away even when it is gone.
bool ClearOfCreatures(const Game& game, int col, int row) {
  const auto near = [](int a, int b) { return std::abs(a - b) <= 1; };
  return !near(col, game.Creature1Col) && !near(col, game.Creature2Col) &&
         !near(row, game.Creature1Row) && !near(row, game.Creature2Row);
}

void PlaceManAgain(Game& game) {
  const int oldCol = game.ManCol, oldRow = game.ManRow;
  for (const Placement& rule : Placements) {
    const auto accept = [&](int col, int row) {
      if (ProbeCell(game, col, row) != CellEmpty) return false;
      if (rule.clearOfCreatures && !ClearOfCreatures(game, col, row)) return false;
      game.ManCol = static_cast<int16_t>(col);
      game.ManRow = static_cast<int16_t>(row);
      return !rule.clearOfHazards || game.HazardsOn == 0 || !InLineWithHazard(game);
    };
    CellPick pick;
    if (SearchCell(game, CellDraw{}, accept, pick)) {
      game.ManCol = static_cast<int16_t>(pick.col);
      game.ManRow = static_cast<int16_t>(pick.row);
      return;
    }
  }
  // Unreachable while the old Cell is blank; stay there rather than anywhere undefined.
  game.ManCol = static_cast<int16_t>(oldCol);
  game.ManRow = static_cast<int16_t>(oldRow);
}

}  // namespace

void LoseMan(Game& game) {
  ++game.MenLost;
  const bool slotShown = game.MenLost >= 1 && game.MenLost <= MenSlots;
  game.SavedClock = ReadClock(game.pc);
  int frame = 0;
  for (int i = 0; i < LossFrameCount; ++i) {
    WaitTicks(game.pc, 3);
    const SpriteId sprite = LossFrames[frame++];
    StampCell(game, sprite, game.ManCol, game.ManRow);
    if (slotShown)
      PutImage(game.pc, game.MenX[game.MenLost], MenDisplayY, game.sprites[sprite], 0,
               PutMode::Copy);
    if (frame == 4) {
      frame = 0;
      GameTone(game, 100, 0.3f);
    }
    GameTone(game, 100, 0.1f);
  }
  --game.Men;
  WaitSeconds(game.pc, 2);
  EraseCell(game, game.ManCol, game.ManRow);
  if (game.Men <= 0) {
    // The game ends here; the clock is left running.
    game.EndReason = 2;
    return;
  }
  PlaceManAgain(game);
  StampCell(game, SpriteMan, game.ManCol, game.ManRow);
  FlushKeys(game.pc);  // keys pressed during the animation must not move the new man
  SetClock(game.pc, game.SavedClock);
}
