#include "dialogs/completed.h"

#include <algorithm>

#include "board/status.h"
#include "dialogs/levelmap.h"
#include "pc/display.h"
#include "pc/game_names.h"
#include "runtime/graphics.h"
#include "runtime/keys.h"
#include "runtime/picture.h"
#include "runtime/text.h"
#include "runtime/timer.h"
#include "state/game.h"

namespace {

constexpr int LastLevel = 10;
constexpr int ChamberPaint = 15, ChamberBorder = 0;
constexpr int OpeningToneHz = 500;
constexpr float OpeningToneTicks = 0.3f;
constexpr int TicksBeforeTone = 4;

// The map is painted with every tone and wait in full, sound or no sound, so the sequence
// keeps its length.
void PaintLevelMap(Game& game) {
  Machine& pc = game.pc;
  // The map goes onto the main page while the player reads the completion text on the other.
  SetDrawPage(pc, PageAux);
  PrintAt(pc, " LEVEL" + NumberText(game.Level) + " COMPLETED ", 12, 28, 4, 15);
  SetDrawPage(pc, PageMain);
  ShowPage(pc, PageAux);
  LoadPicture(pc, LevelMapFileName, 0, 0);  // start-up made sure the file is there
  WaitSeconds(pc, 2);
  ShowPage(pc, PageMain);
  WaitSeconds(pc, 2);
  GameTone(game, OpeningToneHz, OpeningToneTicks);
  const int chambers = std::min<int>(game.Level, LastLevel);
  for (int k = 1; k <= chambers; ++k) {
    const LevelMapPoint& point = LevelMapPoints[k];
    FloodFill(pc, point.x, point.y, ChamberPaint, ChamberBorder);
    WaitTicks(pc, TicksBeforeTone);
    GameTone(game, point.freqHz, point.durationTicks);
  }
  WaitSeconds(pc, 2);
}

}  // namespace

Stage LevelCompleted(Game& game) {
  Machine& pc = game.pc;
  SaveScreen(pc);  // the Board is blank by now: this keeps the frame and the StatusLine
  PaintLevelMap(game);
  if (game.Level >= LastLevel) {
    // The game-over box goes straight onto the finished map.
    game.EndReason = 3;
    return Stage::GameOver;
  }
  PrintAt(pc, "< PRESS ANY KEY FOR NEXT LEVEL >", 24, 26, 1, 7);
  // Keys pressed while the map was painted do not count.
  FlushKeys(pc);
  ReadAnyKey(pc);
  RestoreScreen(pc);

  game.GoldCount = 0;
  ShowGoldAndScore(game);
  PrintAtPixel(pc, "TIME 0:00", 500, 1, 4, 7);
  game.TimeShown = "0:00";
  ResetLevelState(game);
  return Stage::LevelSetUp;
}
