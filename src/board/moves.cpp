#include "board/moves.h"

#include "board/cells.h"
#include "board/geometry.h"
#include "board/status.h"
#include "runtime/graphics.h"
#include "state/game.h"

namespace {

// What tells the four moves apart: the direction, and the man's row or column from which a
// push would put the block off the Board.
struct ManMove {
  Direction dir;
  int16_t Game::*pushAxis;
  int pushRefusedAt;
};

constexpr ManMove Up{DirUp, &Game::ManRow, 2};
constexpr ManMove Down{DirDown, &Game::ManRow, BoardRows - 1};
constexpr ManMove Left{DirLeft, &Game::ManCol, 2};
constexpr ManMove Right{DirRight, &Game::ManCol, BoardColumns - 1};

struct ToneRun {
  int fromHz, toHz, stepHz;
};
constexpr ToneRun GoldRun{100, 400, 20};
constexpr ToneRun BonusRun{400, 700, 10};
constexpr float RunToneTicks = 0.1f;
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

void MoveMan(Game& game, const ManMove& move) {
  const int dc = DirStep[move.dir].dCol, dr = DirStep[move.dir].dRow;
  const int aheadCol = game.ManCol + dc, aheadRow = game.ManRow + dr;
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
    const int beyond = ReadPixel(game.pc, ColumnX[game.ManCol] + 2 * dc * CellWidth,
                                 RowY[game.ManRow] + 2 * dr * CellHeight);
    if (StopsBlock(beyond) || game.*move.pushAxis == move.pushRefusedAt) return;
  }
  EraseCell(game, game.ManCol, game.ManRow);
  StampCell(game, SpriteMan, aheadCol, aheadRow);
  if (ahead != CellEmpty) StampCell(game, SpriteBlock, aheadCol + dc, aheadRow + dr);
  game.ManCol = static_cast<int16_t>(aheadCol);
  game.ManRow = static_cast<int16_t>(aheadRow);
  GameTone(game, StepHz, StepTicks);
}

}  // namespace

void MoveUp(Game& game) { MoveMan(game, Up); }
void MoveDown(Game& game) { MoveMan(game, Down); }
void MoveLeft(Game& game) { MoveMan(game, Left); }
void MoveRight(Game& game) { MoveMan(game, Right); }
