#include "dialogs/gameover.h"

#include <array>
#include <string_view>

#include "board/dialog_box.h"
#include "dialogs/program_end.h"
#include "runtime/graphics.h"
#include "runtime/keys.h"
#include "runtime/text.h"
#include "runtime/timer.h"
#include "scores/topten.h"
#include "state/game.h"

namespace {

constexpr const char* GameOverText = "* * GAME OVER * *";
constexpr const char* GameOverTune = "MBL16O1BAGFEDCO0BAGFEDC";
constexpr const char* AnotherGamePrompt = "ANOTHER GAME (Y/N) ?";

// Indexed by EndReason. The second starts with three blanks, typed out like the letters.
constexpr std::array<std::string_view, 4> ReasonTexts{
    "",
    "TIME LIMIT EXPIRED",
    "   NO MEN LEFT",
    "ALL LEVELS DONE !!",
};

std::string_view ReasonText(int endReason) {
  if (endReason < 1 || endReason >= static_cast<int>(ReasonTexts.size())) return ReasonTexts[0];
  return ReasonTexts[static_cast<size_t>(endReason)];
}

}  // namespace

Stage GameOver(Game& game) {
  Machine& pc = game.pc;
  // Not saved: the Board, or the finished level map, stays round the box.
  DrawDialogBox(pc, 7);
  PrintAtPixel(pc, GameOverText, 251, 83, 4, 7);
  GameTune(game, "X", GameOverTune);  // in the background, under the typing
  const std::string_view reason = ReasonText(game.EndReason);
  WaitSeconds(pc, 1);
  for (size_t shown = 1; shown <= reason.size(); ++shown) {
    PrintAtPixel(pc, reason.substr(0, shown), 248, 96, 1, 7);
    WaitTicks(pc, 1);
  }
  WaitSeconds(pc, 2);
  EnterTopTen(game);
  return Stage::AnotherGame;
}

Stage AnotherGame(Game& game) {
  Machine& pc = game.pc;
  DrawDialogBox(pc, 1);
  PrintAtPixel(pc, AnotherGamePrompt, 240, 88, 15, 1);
  std::string answer(1, ' ');
  WaitAllowedKey(pc, "yYnN", answer);
  UpperCase(answer);
  if (answer == "N") ProgramEnd(pc);

  game.GoldCount = 0;
  game.Score = 0;
  game.GoldValue = 0;
  game.Men = game.MenLost = game.Level = 0;
  ResetLevelState(game);
  // A man who reached the exit as he lost his last life would otherwise finish the next
  // game's first level at once.
  game.ExitReached = game.ExitShown = 0;
  game.TimeShown = "0:00";
  ClearScreen(pc);
  return Stage::GameStart;  // SoundOff stays as the player set it
}
