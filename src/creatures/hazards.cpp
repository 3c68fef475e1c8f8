#include "creatures/hazards.h"

#include "board/cells.h"
#include "board/geometry.h"
#include "creatures/loseman.h"
#include "creatures/sight.h"
#include "runtime/graphics.h"
#include "runtime/random.h"
#include "runtime/timer.h"
#include "state/game.h"

namespace {

// A hazard looks this way round.
constexpr Direction Looks[] = {DirRight, DirLeft, DirDown, DirUp};

// What a toggle draws for each draw of 1..3: nothing, firing, idle.
constexpr SpriteId LeaveAsIs = SpriteCount;
constexpr SpriteId ToggleSprite[] = {LeaveAsIs, SpriteHazardFire, SpriteHazardIdle};

struct Shot {
  bool found = false;
  CellStep sweep{};
  int targetCol = 0, targetRow = 0;
  int hazard = 0;
};

void FireHazard(Game& game, const Shot& shot) {
  game.SavedClock = ReadClock(game.pc);
  int col = game.HazardCol[shot.hazard], row = game.HazardRow[shot.hazard];
  for (;;) {
    EraseCell(game, col, row);
    WaitTicks(game.pc, 2);
    GameTone(game, 300, 0.3f);
    StampCell(game, SpriteHazardFire, col, row);
    WaitTicks(game.pc, 2);
    EraseCell(game, col, row);
    if (col == shot.targetCol && row == shot.targetRow) break;
    col += shot.sweep.dCol;
    row += shot.sweep.dRow;
  }
  // The shot blanks its own hazard's Cell and may have crossed others, so every placed hazard is
  // redrawn.
  for (int k = 1; k <= Hazards; ++k)
    if (OnBoard(game.HazardCol[k], game.HazardRow[k]))
      StampCell(game, SpriteHazardIdle, game.HazardCol[k], game.HazardRow[k]);
  // The shot's time is not charged to the level.
  SetClock(game.pc, game.SavedClock);
  // Called only once the clock is put back, because LoseMan takes its own reading into SavedClock;
  // in the other order that reading would include the shot's time.
  LoseMan(game);
}

}  // namespace

void ToggleHazards(Game& game) {
  for (int k = 1; k <= Hazards; ++k) {
    Randomize(game.pc, ReadTimer(game.pc));
    // A draw of 0.7 gives 2.1, cut to 2, so t is 3 and the entry at index 2, idle, is chosen.
    const int t = static_cast<int>(Random(game.pc) * 3.0f) + 1;
    const SpriteId sprite = ToggleSprite[t - 1];
    if (sprite == LeaveAsIs || !OnBoard(game.HazardCol[k], game.HazardRow[k])) continue;
    StampCell(game, sprite, game.HazardCol[k], game.HazardRow[k]);
  }
}

void HazardSight(Game& game) {
  Shot shot;
  for (int k = 1; k <= Hazards; ++k) {
    const int hazardCol = game.HazardCol[k], hazardRow = game.HazardRow[k];
    if (!OnBoard(hazardCol, hazardRow)) continue;
    // Both hazard sprites have the same top-left colour, so the pixel to its right has to tell
    // them apart.
    const bool idle = ReadPixel(game.pc, ColumnX[hazardCol] + 1, RowY[hazardRow]) == IdleHazardMark;
    for (const Direction look : Looks) {
      const CellStep sweep = DirStep[look];
      for (int col = hazardCol, row = hazardRow; OnBoard(col, row);
           col += sweep.dCol, row += sweep.dRow) {
        const int colour = ProbeCell(game, col, row);
        // The man does not end the sweep, and a later sighting replaces an earlier one.
        if (colour == CellMan && !idle) shot = {true, sweep, col, row, k};
        if (EndsLine(colour)) break;
      }
    }
  }
  if (shot.found) FireHazard(game, shot);
}
