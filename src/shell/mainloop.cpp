#include "shell/mainloop.h"

#include <array>

#include "board/exit.h"
#include "board/geometry.h"
#include "board/moves.h"
#include "board/status.h"
#include "creatures/creatures.h"
#include "creatures/danger.h"
#include "dialogs/begin.h"
#include "dialogs/commands.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/text.h"
#include "scores/topten.h"
#include "shell/elapsed.h"
#include "state/game.h"

namespace {

constexpr uint8_t ScanUp = 72, ScanDown = 80, ScanLeft = 75, ScanRight = 77;

// The arrows, by scan code, in the order the loop tests them.
struct Arrow {
  uint8_t scan;
  bool (*allowed)(const Game&);
  void (*move)(Game&);
};
constexpr std::array<Arrow, 4> Arrows{{
    {ScanUp, [](const Game& g) { return g.ManRow > 1; }, MoveUp},
    {ScanDown, [](const Game& g) { return g.ManRow < BoardRows; }, MoveDown},
    {ScanLeft, [](const Game& g) { return g.ManCol > 1; }, MoveLeft},
    {ScanRight, [](const Game& g) { return g.ManCol < BoardColumns; }, MoveRight},
}};

// The letters, by ASCII code in either case, in the order the loop tests them.
struct Letter {
  char upper;
  bool (*allowed)(const Game&);
  void (*command)(Game&);
};
constexpr std::array<Letter, 5> Letters{{
    {'H', [](const Game&) { return true; }, ShowTopTen},
    {'Q', [](const Game&) { return true; }, QuitQuestion},
    {'P', [](const Game&) { return true; }, PauseGame},
    {'S', [](const Game&) { return true; }, ToggleSound},
    {'R', [](const Game& g) { return g.Score > 2999; }, RemoveBlocks},
}};

int LastDigit(const std::string& elapsed) { return elapsed[7] - '0'; }

}  // namespace

void StartOfLevel(Game& game) {
  game.GoldCount = 0;
  ShowGoldAndScore(game);
  BeginLevelPrompt(game);
  game.pc.keyboard.pauseWanted = false;
  game.CreatureClock = ReadClock(game.pc);
  game.LevelStartClock = ReadClock(game.pc);
  game.ValueClock = ReadClock(game.pc);
  game.ExitShown = 0;
}

namespace {

// The rising sweep and the blanked Board once the man has stepped onto the exit.
void LeaveLevel(Game& game) {
  game.ExitReached = 0;
  for (int f = 100; f <= 500; f += 5) GameTone(game, f, 0.2f);
  WaitSeconds(game.pc, 1);
  FillBox(game.pc, ColumnX[1], RowY[1], ColumnX[BoardColumns] + CellWidth - 1,
          RowY[BoardRows] + CellHeight - 1, 0);
}

}  // namespace

Stage PlayLevel(Game& game) {
  StartOfLevel(game);
  Stage next = Stage::Play;
  while (next == Stage::Play) next = PlayPass(game);
  return next;
}

// Everything a pass carries to the next lives in the Game, so that play can go on from a copy
// of it taken between two passes.
Stage PlayPass(Game& game) {
  Machine& pc = game.pc;
  {
    Key key = PollKey(pc);
    // Nobody is at the keys (the window lost the focus): pause as if P had been pressed.
    if (key == Key{} && TakePauseWish(pc)) key = Key{'p', 25};
    if (game.Men == 0) {
      game.EndReason = 2;
      return Stage::GameOver;
    }
    if (game.GoldCount == GoldPieces && game.ExitShown == 0 && game.Creature1Gone == 1 &&
        game.Creature2Gone == 1) {
      game.ExitShown = 1;
      ShowExit(game);
    }
    if (game.ExitReached == 1) {
      LeaveLevel(game);
      return Stage::LevelCompleted;
    }
    if (game.GoldCount < 6) game.Creature1Steps = game.Creature2Steps = 0;

    const std::string now = ReadClock(pc);
    const std::string shown = ELAPSED(game.LevelStartClock, now).substr(4);
    PrintAtPixel(pc, "TIME " + shown, 500, 1, 4, 7);
    game.TimeShown = shown;
    if (shown[0] == '3') {
      game.EndReason = 1;
      return Stage::GameOver;
    }

    if (LastDigit(ELAPSED(game.CreatureClock, now)) > 0) {
      StepCreature1(game);
      if (game.CreatureMoveAgain == 1) game.CreatureMoveAgain = 0;
    }
    if (LastDigit(ELAPSED(game.CreatureClock, now)) > 0) {
      StepCreature2(game);
      game.CreatureClock = ReadClock(pc);
      if (game.CreatureMoveAgain == 1) {
        game.CreatureMoveAgain = 0;
        StepCreature2(game);
        game.CreatureClock = ReadClock(pc);
      }
    }
    if (LastDigit(ELAPSED(game.ValueClock, now)) > 2) {
      game.GoldValue -= 15;
      game.ValueClock = ReadClock(pc);
      ShowValue(game);
    }

    // A timed step took the last man: the game ends at the next pass, and no man is left for
    // this pass's arrow to bring back, move or have shot again. A letter still does its work.
    const bool manOnBoard = game.Men != 0;

    // Each test sees the man where the one before left him; only one key a pass, though.
    for (const Arrow& arrow : Arrows) {
      if (manOnBoard && key.scan == arrow.scan && arrow.allowed(game)) {
        arrow.move(game);
        DangerCheck(game);
      }
    }
    bool dialog = false;
    for (const Letter& letter : Letters) {
      const bool typed = key.ascii == letter.upper || key.ascii == letter.upper + ('a' - 'A');
      if (typed && letter.allowed(game)) {
        letter.command(game);
        dialog = true;
      }
    }
    // Until the next tick or key nothing this loop looks at changes, so it sleeps there rather
    // than spin. Play after a dialog goes on at once, as the first pass of a level does.
    if (!dialog) IdleForKey(pc);
  }
  return Stage::Play;
}
