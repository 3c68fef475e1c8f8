#include "dialogs/begin.h"

#include "runtime/graphics.h"
#include "runtime/keys.h"
#include "runtime/picture.h"
#include "runtime/text.h"
#include "state/game.h"

namespace {

// The box sits over Board columns 9 to 14 and rows 6 to 7, a little inside the Cells.
constexpr int BoxLeft = 250, BoxTop = 84, BoxRight = 397, BoxBottom = 103;
constexpr int BoxFill = 15, BoxEdge = 1;
constexpr int TextX = 253, FirstLineY = 86, SecondLineY = 95;
constexpr int TextFg = 4, TextBg = 15;

}  // namespace

void BeginLevelPrompt(Game& game) {
  Machine& pc = game.pc;
  SaveScreen(pc);
  FillBox(pc, BoxLeft, BoxTop, BoxRight, BoxBottom, BoxFill);
  DrawBox(pc, BoxLeft, BoxTop, BoxRight, BoxBottom, BoxEdge);
  PrintAtPixel(pc, " PRESS ANY KEY TO ", TextX, FirstLineY, TextFg, TextBg);
  PrintAtPixel(pc, " BEGIN LEVEL" + NumberText(game.Level), TextX, SecondLineY, TextFg, TextBg);
  // Keys left over from the last level must not start this one.
  FlushKeys(pc);
  ReadAnyKey(pc);
  RestoreScreen(pc);
}
