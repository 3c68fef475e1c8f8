#include "shell/mainloop.h"

#include <array>
#include <cstdint>
#include <cstdio>

#include "board/exit.h"
#include "board/geometry.h"
#include "board/moves.h"
#include "board/status.h"
#include "creatures/creatures.h"
#include "creatures/danger.h"
#include "dialogs/begin.h"
#include "dialogs/commands.h"
#include "pc/game_names.h"
#include "pc/keyboard.h"
#include "runtime/graphics.h"
#include "runtime/keys.h"
#include "runtime/text.h"
#include "runtime/timer.h"
#include "scores/topten.h"
#include "shell/elapsed.h"
#include "state/game.h"

namespace {

// The arrows, by scan code, in the order the loop tests them.
struct Arrow {
  uint8_t scan;
  bool (*allowed)(const Game&);
  void (*move)(Game&);
};
constexpr std::array<Arrow, 4> Arrows{{
    {ArrowUp.scan, [](const Game& g) { return g.ManRow > 1; }, MoveUp},
    {ArrowDown.scan, [](const Game& g) { return g.ManRow < BoardRows; }, MoveDown},
    {ArrowLeft.scan, [](const Game& g) { return g.ManCol > 1; }, MoveLeft},
    {ArrowRight.scan, [](const Game& g) { return g.ManCol < BoardColumns; }, MoveRight},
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

// Far more busy passes at one moment than a full keyboard buffer and the settling of the
// clocks can make: past this, a pass is changing something every time, which is a bug.
constexpr int MostBusyPassesAtOneMoment = 100;

// What a pass can leave changed for the next one to see. Drawing is counted, not compared:
// the pass itself leaves out its TIME redraw, which changes nothing unless the digits do.
struct PassMark {
  RuleValues values;
  uint64_t drawn = 0;
  uint64_t tonesQueued = 0;
  size_t keysWaiting = 0;
  bool pauseWanted = false;
  uint32_t randomState = 0;
  uint64_t now = 0;
  int64_t clockOffset = 0;
  bool operator==(const PassMark&) const = default;
};

PassMark MarkOf(const Game& game, uint64_t drawnLeftOut) {
  const Machine& pc = game.pc;
  return {game,
          pc.display.changes - drawnLeftOut,
          pc.speaker.timeline.size(),
          pc.keyboard.buffer.size(),
          pc.keyboard.pauseWanted,
          pc.random.state,
          pc.clock.now,
          pc.clock.offsetHundredths};
}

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

// The loop never waits: a pass that did something is followed by the next at the same moment,
// as fast as the machine goes. A pass that left everything as it found it would be followed by
// passes doing the same until the next tick or key, so the loop sleeps to there instead.
//
// At one moment the passes settle: the TIME digits, once drawn, are drawn again the same; a
// timed step that was due renews its clock to this moment, so it is not due again before the
// clock's second turns; the exit is shown once; each pass takes one key, and keys only come
// as time goes on.
void RestOrGoOn(Game& game, const PassMark& before, const PassMark& after) {
  Machine& pc = game.pc;
  if (after == before) {
    game.busyPassesAtOneMoment = 0;
    IdleForKey(pc);
    return;
  }
  if (after.now != before.now) {
    game.busyPassesAtOneMoment = 0;
    return;
  }
  if (++game.busyPassesAtOneMoment < MostBusyPassesAtOneMoment) return;
  std::fprintf(stderr,
               "delvorix: %d passes of play changed something at one moment without settling; "
               "the loop rests to the next tick (please report this)\n",
               game.busyPassesAtOneMoment);
  game.busyPassesAtOneMoment = 0;
  IdleForKey(pc);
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
  const PassMark before = MarkOf(game, 0);
  uint64_t timeDrawn = 0;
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
    const uint64_t drawnBeforeTime = pc.display.changes;
    PrintAtPixel(pc, "TIME " + shown, 500, 1, 4, 7);
    timeDrawn = pc.display.changes - drawnBeforeTime;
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
    for (const Letter& letter : Letters) {
      const bool typed = key.ascii == letter.upper || key.ascii == letter.upper + ('a' - 'A');
      if (typed && letter.allowed(game)) letter.command(game);
    }
  }
  RestOrGoOn(game, before, MarkOf(game, timeDrawn));
  return Stage::Play;
}
