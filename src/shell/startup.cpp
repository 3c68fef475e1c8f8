#include "shell/startup.h"

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/picture.h"
#include "platform/speaker.h"
#include "platform/stop.h"
#include "platform/textmode.h"
#include "shell/dump.h"
#include "shell/stages.h"
#include "shell/title.h"
#include "state/game.h"

namespace {

constexpr const char* MissingFilesText = "MISSING FILES...  NEEDS DELVORIX.OVL & DELVORIX.OV1";

// Still in text mode: say what is missing, give the reader time, and leave; the host tells
// the terminal too.
[[noreturn]] void MissingFiles(Machine& pc) {
  Beep(pc);
  TextLocate(pc, 10, 10);
  TextPrint(pc, MissingFilesText, true);
  WaitSeconds(pc, 5);
  TextClear(pc);
  StopWithError(MissingFilesText);
}

}  // namespace

void RunProgram(Machine& pc) {
  if (!PictureExists(pc, "DELVORIX.OVL") || !PictureExists(pc, "DELVORIX.OV1")) MissingFiles(pc);

  Game game(pc);
  // Dumps read the game only while it exists.
  struct DumpScope {
    Machine& pc;
    ~DumpScope() { pc.dumpState = nullptr; }
  } dumpScope{pc};
  pc.dumpState = [&game] { return DumpState(game); };
  ShowTitle(game);

  Stage next = Stage::GameStart;
  while (next != Stage::End) next = RunStage(next, game);
  TextScreen(pc);
}
