#include "board/moves.h"

#include "board/cells.h"
#include "board/geometry.h"
#include "board/status.h"
#include "platform/display.h"
#include "state/game.h"

namespace {

// What tells the four moves apart: the step, and the man's row or column from which a push
// would put the block off the Board.
struct Direction {
  int dc, dr;
  int16_t Game::*pushAxis;
  int pushRefusedAt;
};

constexpr Direction Up{0, -1, &Game::ManRow, 2};
constexpr Direction Down{0, +1, &Game::ManRow, BoardRows - 1};
constexpr Direction Left{-1, 0, &Game::ManCol, 2};
constexpr Direction Right{+1, 0, &Game::ManCol, BoardColumns - 1};

struct ToneRun {
  int fromHz, toHz, stepHz;
};
constexpr ToneRun GoldRun{100, 400, 20};
constexpr ToneRun BonusRun{400, 700, 10};
constexpr float RunToneTicks = 0.1f;
constexpr int StepHz = 100;
constexpr float StepTicks = 0.2f;
constexpr double BonusPoints = 1000;

void PlayRun(Game& game, const ToneRun& run) {
  for (int freqHz = run.fromHz; freqHz <= run.toHz; freqHz += run.stepHz)
    GameTone(game, freqHz, RunToneTicks);
}

// A block goes nowhere onto these; anything else beyond it (empty, bonus, a stray colour) lets
// it through.
bool StopsBlock(int colour) {
  return colour == CellGold || colour == CellSolid || colour == CellExit || colour == CellBlock;
}

void Move(Game& game, const Direction& d) {
  const int aheadCol = game.ManCol + d.dc, aheadRow = game.ManRow + d.dr;
  int ahead = ProbeCell(game, aheadCol, aheadRow);
  if (ahead == CellGold) {
    PlayRun(game, GoldRun);
    ++game.GoldCount;
    game.Score += game.GoldValue;
    ShowGoldAndScore(game);
    ahead = CellEmpty;
  }
  if (ahead == CellBonus) {
    PlayRun(game, BonusRun);
    game.Score += BonusPoints;
    ShowGoldAndScore(game);
    ahead = CellEmpty;
  }
  if (ahead == CellExit) {
    game.ExitReached = 1;
    ahead = CellEmpty;
  }
  if (ahead == CellSolid) return;
  if (ahead != CellEmpty) {
    // The Cell beyond is read at its probe point even past the edge (the frame or off the
    // screen); the edge test below refuses those pushes whatever it read.
    const int beyond = ReadPixel(game.pc, ColumnX[game.ManCol] + 2 * d.dc * CellWidth,
                                 RowY[game.ManRow] + 2 * d.dr * CellHeight);
    if (StopsBlock(beyond) || game.*d.pushAxis == d.pushRefusedAt) return;
  }
  EraseCell(game, game.ManCol, game.ManRow);
  StampCell(game, SpriteMan, aheadCol, aheadRow);
  if (ahead != CellEmpty) StampCell(game, SpriteBlock, aheadCol + d.dc, aheadRow + d.dr);
  game.ManCol = static_cast<int16_t>(aheadCol);
  game.ManRow = static_cast<int16_t>(aheadRow);
  GameTone(game, StepHz, StepTicks);
}

}  // namespace

void MoveUp(Game& game) { Move(game, Up); }
void MoveDown(Game& game) { Move(game, Down); }
void MoveLeft(Game& game) { Move(game, Left); }
void MoveRight(Game& game) { Move(game, Right); }
