#include "board/moves.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "board/status.h"
#include "cell_checks.h"
#include "game_fixture.h"
#include "runtime/graphics.h"
#include "runtime/sound.h"
#include "runtime/text.h"
#include "screen_checks.h"
#include "test_hosts.h"
#include "timed_tones.h"

namespace {

// A tone's pitch and length; when it starts is the speaker's business.
struct Heard {
  int freqHz;
  uint64_t units;
  bool operator==(const Heard&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Heard& t) {
  return out << t.freqHz << "Hz/" << t.units;
}

// How long a tone of `ticks` lasts on the speaker, measured on a machine of its own.
uint64_t UnitsOfTone(float ticks) {
  Machine scratch;
  PlayTone(scratch, 440, ticks);
  return UnitsOf(scratch.speaker.timeline.back());
}

std::vector<Heard> TonesFrom(const Machine& m, size_t mark) {
  std::vector<Heard> heard;
  for (const Tone& t : TimedTones(m, mark)) heard.push_back({t.freqHz, t.units});
  return heard;
}

// The collecting runs rise in even steps, each tone a tenth of a tick; the step sound follows.
std::vector<Heard> Run(int fromHz, int toHz, int stepHz) {
  std::vector<Heard> tones;
  for (int f = fromHz; f <= toHz; f += stepHz) tones.push_back({f, UnitsOfTone(0.1f)});
  return tones;
}
const Heard StepTone{100, UnitsOfTone(0.2f)};

enum class Outcome { Refused, Stepped, TookGold, TookBonus };

std::vector<Heard> TonesOf(Outcome o) {
  std::vector<Heard> tones;
  if (o == Outcome::TookGold) tones = Run(100, 400, 20);
  if (o == Outcome::TookBonus) tones = Run(400, 700, 10);
  if (o != Outcome::Refused) tones.push_back(StepTone);
  return tones;
}

struct Direction {
  const char* name;
  void (*move)(Game&);
  int dc, dr;
};
constexpr Direction Directions[] = {
    {"up", MoveUp, 0, -1},
    {"down", MoveDown, 0, +1},
    {"left", MoveLeft, -1, 0},
    {"right", MoveRight, +1, 0},
};

// The man's Cell when `fromEdge` Cells lie between him and the edge he faces; across the move
// he stands mid-Board.
void ManAt(const Direction& d, int fromEdge, int& col, int& row) {
  col = d.dc > 0 ? BoardColumns - fromEdge : d.dc < 0 ? 1 + fromEdge : 10;
  row = d.dr > 0 ? BoardRows - fromEdge : d.dr < 0 ? 1 + fromEdge : 6;
}

// A Board that holds `lane` (the man's Cell, then the Cells ahead of him) and nothing else.
Rows LaneBoard(const Direction& d, int fromEdge, const std::string& lane) {
  Rows rows = Filled('.');
  int col = 0, row = 0;
  ManAt(d, fromEdge, col, row);
  for (char piece : lane) {
    rows[row - 1][col - 1] = piece;
    col += d.dc;
    row += d.dr;
  }
  return rows;
}

int ManIndex(const std::string& lane) { return static_cast<int>(lane.find('M')); }

using PlayerMoves = GameFixture;

// One rule turned four ways: every case runs in every direction.
TEST_F(PlayerMoves, EveryBranchInEveryDirection) {
  constexpr int MidBoard = 5;
  struct Case {
    const char* name;
    const char* before;  // the man's Cell, then the Cells ahead of him
    const char* after;
    Outcome outcome;
    double goldValue = 485;
    double scoreGain = 0;
    int goldGain = 0;
    int exitReached = 0;
    int fromEdge = MidBoard;
    int soundOff = 0;
  } cases[] = {
      {"empty", "M.", ".M", Outcome::Stepped},
      {"gold", "MG", ".M", Outcome::TookGold, 485, 485, 1},
      {"gold at value 0", "MG", ".M", Outcome::TookGold, 0, 0, 1},
      {"gold on the edge Cell", "MG", ".M", Outcome::TookGold, 485, 485, 1, 0, 1},
      {"gold, sound off", "MG", ".M", Outcome::TookGold, 485, 485, 1, 0, MidBoard, 1},
      {"bonus", "M$", ".M", Outcome::TookBonus, 485, 1000},
      {"exit", "ME", ".M", Outcome::Stepped, 485, 0, 0, 1},
      {"creature", "M2", "M2", Outcome::Refused},
      {"idle hazard", "MH", "MH", Outcome::Refused},
      {"firing hazard", "MF", "MF", Outcome::Refused},
      {"push", "MB.", ".MB", Outcome::Stepped},
      {"push onto the edge Cell", "MB.", ".MB", Outcome::Stepped, 485, 0, 0, 0, 2},
      {"push onto a bonus covers it", "MB$", ".MB", Outcome::Stepped},
      {"push, gold beyond", "MBG", "MBG", Outcome::Refused},
      {"push, creature beyond", "MB2", "MB2", Outcome::Refused},
      {"push, hazard beyond", "MBH", "MBH", Outcome::Refused},
      {"push, exit beyond", "MBE", "MBE", Outcome::Refused},
      {"push, block beyond stays", "MBB.", "MBB.", Outcome::Refused},
      {"push off the edge", "MB", "MB", Outcome::Refused, 485, 0, 0, 0, 1},
  };
  constexpr double StartScore = 1500;
  constexpr int16_t StartGold = 3;
  for (const Direction& d : Directions) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(d.name) + ": " + c.name);
      FillBox(pc, 0, 0, 639, 8, 7);
      Stamp(LaneBoard(d, c.fromEdge, c.before));
      game.Score = StartScore;
      game.GoldCount = StartGold;
      game.GoldValue = c.goldValue;
      game.ExitReached = 0;
      game.SoundOff = static_cast<int16_t>(c.soundOff);
      const size_t mark = ToneMark();

      d.move(game);

      EXPECT_EQ(Board(), AsProbed(LaneBoard(d, c.fromEdge, c.after)));
      int col = 0, row = 0;
      ManAt(d, c.fromEdge, col, row);
      const int steps = ManIndex(c.after) - ManIndex(c.before);
      EXPECT_EQ(game.ManCol, col + steps * d.dc);
      EXPECT_EQ(game.ManRow, row + steps * d.dr);
      EXPECT_EQ(game.Score, StartScore + c.scoreGain);
      EXPECT_EQ(game.GoldCount, StartGold + c.goldGain);
      EXPECT_EQ(game.ExitReached, c.exitReached);
      EXPECT_EQ(TonesFrom(pc, mark), c.soundOff ? std::vector<Heard>{} : TonesOf(c.outcome));
      const bool took = c.outcome == Outcome::TookGold || c.outcome == Outcome::TookBonus;
      // GOLD and SCORE are redrawn only when something was taken.
      std::vector<Print> status;
      if (took)
        status = {{" GOLD:" + NumberText(game.GoldCount) + "   ", 150, 4, 7},
                  {" SCORE:" + NumberText(game.Score) + "    ", 255, 0, 7}};
      EXPECT_EQ(StripDiffers(pc, 7, status), "");
    }
  }
}

// The run of rising tones plays first; the StatusLine shows the new gold and score only after
// its last tone, while the step sound is still to come.
TEST_F(PlayerMoves, GoldAndScoreChangeOnTheStatusLineOnlyAfterTheRun) {
  struct Case {
    const char* name;
    char piece;
    int lastHz;
    const char* gold;
    const char* score;
  } const cases[] = {{"gold", 'G', 400, " GOLD: 1   ", " SCORE: 500    "},
                     {"bonus", '$', 700, " GOLD: 0   ", " SCORE: 1000    "}};
  for (const Case& c : cases) {
    std::vector<std::string> rows(12, "....................");
    rows[4] = std::string("....M") + c.piece + "..............";
    Stamp(rows);
    game.GoldCount = 0;
    game.Score = 0;
    game.GoldValue = 500;
    ShowGoldAndScore(game);
    const auto status = [&c](const Machine& m) {
      return TextAtPixel(m.display, 150, 1, std::strlen(c.gold), 4, 7) + "|" +
             TextAtPixel(m.display, 255, 1, std::strlen(c.score), 0, 7);
    };
    const std::string before = status(pc), after = std::string(c.gold) + "|" + c.score;
    WatchHost<std::string> watch;
    watch.look = status;
    pc.host = &watch;
    const size_t mark = ToneMark();
    MoveRight(game);
    pc.host = nullptr;
    const std::vector<Tone> tones = TimedTones(pc, mark);
    ASSERT_GE(tones.size(), 2u) << c.name;
    const Tone& last = tones[tones.size() - 2];  // the run's last, before the step sound
    ASSERT_EQ(last.freqHz, c.lastHz) << c.name;
    int during = 0;
    for (const auto& w : watch.waits) {
      if (w.to <= last.startCycle) {
        ++during;
        EXPECT_EQ(w.picture, before) << c.name << ": changed during the run";
      }
    }
    EXPECT_GT(during, 0) << c.name << ": the run never waited";
    EXPECT_EQ(status(pc), after) << c.name;
  }
}

}  // namespace
