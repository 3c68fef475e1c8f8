#include "shell/startup.h"

#include <cstdio>

#include "board/cells.h"
#include "board/frame.h"
#include "board/geometry.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/picture.h"
#include "platform/speaker.h"
#include "platform/stop.h"
#include "platform/textmode.h"
#include "shell/dump.h"
#include "shell/game.h"

namespace {

constexpr const char* kMissingFiles = "MISSING FILES...  NEEDS DELVORIX.OVL & DELVORIX.OV1";

// Still in text mode: say what is missing, give the reader time, and leave.
[[noreturn]] void MissingFiles(Machine& pc) {
  std::fprintf(stderr, "%s\n", kMissingFiles);
  Beep(pc);
  TextLocate(pc, 10, 10);
  TextPrint(pc, kMissingFiles, true);
  WaitSeconds(pc, 5);
  TextClear(pc);
  EndProgram(1);
}

// Until the title sequence exists: one of each Sprite on the Board, to look at.
void ShowSprites(Game& game) {
  static constexpr SpriteId kOnBoard[] = {
      SpriteMan,  SpriteManLost1, SpriteManLost2,   SpriteManLost3,   SpriteBlock, SpriteCreature,
      SpriteBolt, SpriteGold,     SpriteExit,       SpriteHazardFire, SpriteHazardIdle,
      SpriteBonus};
  int col = 2;
  for (SpriteId sprite : kOnBoard) {
    StampCell(game, sprite, col, 6);
    col += 1;
  }
}

}  // namespace

void RunProgram(Machine& pc) {
  if (!FileExists("DELVORIX.OVL") || !FileExists("DELVORIX.OV1")) MissingFiles(pc);

  Game game(pc);
  pc.dumpState = [&game] { return DumpState(game); };

  GraphicsScreen(pc);
  SetDrawPage(pc, PageMain);
  LoadPicture(pc, "DELVORIX.OVL", 0, 0);
  CaptureSprites(game);
  FillBox(pc, 0, 0, ScreenWidth - 1, ScreenHeight - 1, 0);
  CaptureBlank(game);

  DrawBoardFrame(game);
  ShowSprites(game);
  ShowPage(pc, PageMain);
  for (;;) WaitKey(pc);
}
