/*
 * Sets a machine's cycle clock, runs the waits and clock calls on it, and compares the resulting
 * cycle or text with worked values. The waits move clock.now to a tick or scan line boundary,
 * through the host when there is one. ReadTimer and ReadClock derive the game's time from the
 * start time, the ticks passed and an offset that SetClock changes; ReadDate leaves that offset
 * out. Each table case gets a fresh machine, so no offset carries over from one to the next.
 */
#include "pc/clock.h"
#include "runtime/timer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/stop.h"

namespace {

// The long long factor widens the sum before the last multiplication. 12:00:09.49 becomes (12 * 60
// * 60 + 9) * 100 + 49 = 4320949.
constexpr int64_t Hundredths(int h, int m, int s, int hundredths = 0) {
  return ((h * 60LL + m) * 60 + s) * 100 + hundredths;
}

// Counts how the waits drive the host and hands out a key halfway, as a window would.
class RecordingHost : public Host {
 public:
  // The return value is the cycle reached. Returning before `until` hands control back early, so a
  // wait that must reach its target has to call again.
  uint64_t RunUntil(Machine& m, uint64_t until) override {
    targets.push_back(until);
    if (!keySent && until > m.clock.now + 1000) {
      keySent = true;
      KeyDown(m, Key{'a', 30}, m.clock.now + 1000);
      // Press and release carry the same cycle, and the release adds nothing to the keyboard
      // buffer: the test below finds one entry.
      KeyUp(m, 30, m.clock.now + 1000);
      return m.clock.now + 1000;
    }
    return until;
  }
  std::vector<uint64_t> targets;
  bool keySent = false;
};

// The wait counts boundaries, not full tick lengths. From 5 ticks and 30000 cycles, three ticks
// are boundaries 6, 7 and 8; from exactly boundary 5 the end is also 8, because the boundary it
// starts on does not count.
TEST(WaitTicks, EndsAtTheNthTickBoundary) {
  struct Case {
    const char* name;
    uint64_t startCycles;
    int ticks;
    uint64_t endCycles;
  } const cases[] = {
      {"from a boundary", 0, 1, CyclesPerTick},
      {"from mid-tick the first change comes early", 1000, 1, CyclesPerTick},
      {"from just before a boundary", CyclesPerTick - 1, 1, CyclesPerTick},
      {"three from mid-tick", 5 * CyclesPerTick + 30000, 3, 8 * CyclesPerTick},
      {"three from a boundary", 5 * CyclesPerTick, 3, 8 * CyclesPerTick},
      {"zero returns at once", 1000, 0, 1000},
      {"negative returns at once", 1000, -4, 1000},
  };
  for (const Case& c : cases) {
    Machine m;
    m.clock.now = c.startCycles;
    WaitTicks(m, c.ticks);
    EXPECT_EQ(m.clock.now, c.endCycles) << c.name;
  }
}

TEST(WaitSeconds, CountsEighteenChangesASecond) {
  struct Case {
    int seconds;
    // A second is taken as 18 ticks, a little less than a real one: 3600 seconds give 64800 ticks,
    // which last about 3559 seconds.
    uint64_t endTicks;
  } const cases[] = {{2, 36}, {1, 18}, {0, 0}, {-1, 0}, {3600, 64800}};
  for (const Case& c : cases) {
    Machine m;
    WaitSeconds(m, c.seconds);
    EXPECT_EQ(m.clock.now, c.endTicks * CyclesPerTick) << c.seconds << " s";
  }
}

TEST(WaitTicks, RunsTheHostToTheTargetAndIgnoresKeys) {
  Machine m;
  RecordingHost host;
  m.host = &host;
  m.clock.now = 500;
  // The host first stops at cycle 1500 with the key, well short of the target, so the wait must
  // ask again for the same boundary.
  WaitTicks(m, 2);
  EXPECT_EQ(m.clock.now, 2 * CyclesPerTick);
  ASSERT_FALSE(host.targets.empty());
  EXPECT_EQ(host.targets.back(), 2 * CyclesPerTick);
  EXPECT_EQ(m.keyboard.buffer.size(), 1u);  // the key came in, but did not end the wait
}

// Line starts are placed by the line count at 15700 lines a second, not by adding 76 cycles each
// time: 15700 * 76 is 1193200, slightly past PitHz. A line start the wait begins on is not
// counted, so cycle 76 leads to 152.
TEST(WaitBlanks, CountsScanLineStarts) {
  struct Case {
    const char* name;
    uint64_t startCycles;
    int32_t lines;
    uint64_t endCycles;
  } const cases[] = {
      {"one line from the start", 0, 1, 76},
      {"one line from mid-line", 10, 1, 76},
      {"a whole screen", 0, 200, 15200},
      {"a second of lines", 0, 15700, PitHz},
      {"from a line start the next one counts", 76, 1, 152},
      {"zero returns at once", 10, 0, 10},
      {"negative returns at once", 10, -3, 10},
  };
  for (const Case& c : cases) {
    Machine m;
    m.clock.now = c.startCycles;
    WaitBlanks(m, c.lines);
    EXPECT_EQ(m.clock.now, c.endCycles) << c.name;
  }
}

// Half a second rounds up and carries through minutes and hours, so 12:59:59.50 reads 13:00:00.
// The carry does not wrap at midnight: 23:59:59.50 reads 24:00:00, a text that SetClock must
// therefore accept.
TEST(ReadClock, RoundsHundredthsToTheNearestSecond) {
  struct Case {
    int64_t gameClock;
    const char* text;
  } const cases[] = {
      {Hundredths(12, 0, 9, 49), "12:00:09"},   {Hundredths(12, 0, 9, 50), "12:00:10"},
      {Hundredths(12, 59, 59, 50), "13:00:00"}, {Hundredths(0, 0, 0, 0), "00:00:00"},
      {Hundredths(9, 5, 7, 99), "09:05:08"},    {Hundredths(23, 59, 59, 49), "23:59:59"},
      {Hundredths(23, 59, 59, 50), "24:00:00"},
  };
  for (const Case& c : cases) {
    Machine m;
    m.clock.startHundredths = c.gameClock;
    EXPECT_EQ(ReadClock(m), c.text) << c.text;
  }
}

TEST(GameClock, AdvancesInWholeTicks) {
  struct Case {
    uint64_t cycles;
    float timer;
  } const cases[] = {
      {0, 43200.0f},
      {CyclesPerTick - 1, 43200.0f},
      {CyclesPerTick, 43200.05f},       // 5.49 hundredths a tick, floored
      {10 * CyclesPerTick, 43200.54f},  // floored once, not per tick
      {18 * CyclesPerTick + 5, 43200.98f},
      {1092 * CyclesPerTick, 43259.97f},
  };
  for (const Case& c : cases) {
    Machine m;
    m.clock.now = c.cycles;
    EXPECT_FLOAT_EQ(ReadTimer(m), c.timer) << c.cycles << " cycles";
  }
}

TEST(ReadTimer, ChangesOnlyAtTickBoundaries) {
  Machine m;
  // Starting far from midnight keeps the timer from wrapping during the 40 ticks, which the
  // greater-than check below relies on.
  m.clock.startHundredths = Hundredths(8, 30, 0, 0);
  float last = ReadTimer(m);
  uint64_t lastTick = TickCount(m.clock);
  int changes = 0;
  // A step of 997 cycles is far shorter than a tick, so no boundary is skipped, and the samples
  // fall at different places within each tick.
  for (uint64_t t = 0; t < 40 * CyclesPerTick; t += 997) {
    m.clock.now = t;
    const float timer = ReadTimer(m);
    if (TickCount(m.clock) == lastTick) {
      EXPECT_EQ(timer, last) << "changed mid-tick at " << t;
    } else {
      EXPECT_GT(timer, last) << "no change at the boundary before " << t;
      ++changes;
    }
    last = timer;
    lastTick = TickCount(m.clock);
  }
  // The loop stops short of boundary 40, which leaves boundaries 1 to 39.
  EXPECT_EQ(changes, 39);
}

TEST(ReadTimer, GivesSecondsSinceMidnightWithHundredths) {
  Machine m;
  m.clock.startHundredths = Hundredths(23, 59, 59, 99);
  EXPECT_FLOAT_EQ(ReadTimer(m), 86399.99f);  // not rounded like ReadClock
  // One tick adds 5 whole hundredths to 23:59:59.99, which makes 86400.04 seconds; less a day that
  // is 0.04.
  m.clock.now = CyclesPerTick;
  EXPECT_FLOAT_EQ(ReadTimer(m), 0.04f);  // wrapped at midnight
}

TEST(SetClock, ShowsTheTimeWithZeroHundredthsAndRunsOn) {
  Machine m;
  // The clock stands partway through a tick, yet the time set must read back with zero hundredths.
  m.clock.now = 7 * CyclesPerTick + 123;
  SetClock(m, "07:30:15");
  EXPECT_FLOAT_EQ(ReadTimer(m), 27015.0f);
  EXPECT_EQ(ReadClock(m), "07:30:15");
  WaitSeconds(m, 10);  // 180 ticks = 9.88 s
  // The timer is at about 07:30:24.9 here; the text shows 25 because ReadClock rounds to the
  // nearest second.
  EXPECT_EQ(ReadClock(m), "07:30:25");
  SetClock(m, "23:00:00");
  EXPECT_EQ(ReadClock(m), "23:00:00");
}

// Up to 49 hundredths the text rounds down and the clock moves back by at most 0.49 s. From 50 on
// it rounds up, and the largest move forward is 0.50 s, at exactly 50.
TEST(SetClock, ReadThenSetMovesByAtMostHalfASecond) {
  for (int hundredths = 0; hundredths < 100; ++hundredths) {
    Machine m;
    m.clock.startHundredths = Hundredths(12, 0, 9, hundredths);
    const float before = ReadTimer(m);
    SetClock(m, ReadClock(m));
    const float moved = ReadTimer(m) - before;
    EXPECT_LE(moved, 0.5f + 1e-3f) << hundredths;
    EXPECT_GT(moved, -0.5f) << hundredths;
  }
}

TEST(SetClock, SettingBackHidesAnInterruption) {
  Machine m;
  m.clock.now = 3 * CyclesPerTick;
  const std::string saved = ReadClock(m);
  WaitSeconds(m, 30);
  EXPECT_NE(ReadClock(m), saved);
  SetClock(m, saved);
  EXPECT_EQ(ReadClock(m), saved);
  WaitSeconds(m, 2);
  // Two seconds are 36 ticks, or 1.97 s, and round to 2.
  EXPECT_EQ(ReadClock(m), "12:00:02");  // runs on from the saved time
}

TEST(SetClock, TwentyFourHundredIsTheNextMidnight) {
  Machine m;
  m.clock.startHundredths = Hundredths(23, 59, 59, 60);
  const std::string saved = ReadClock(m);
  ASSERT_EQ(saved, "24:00:00");
  // The set takes 24:00:00 as a time of day equal to 00:00:00, so any text ReadClock gives can be
  // set again.
  SetClock(m, saved);
  EXPECT_EQ(ReadClock(m), "00:00:00");
  EXPECT_FLOAT_EQ(ReadTimer(m), 0.0f);
  EXPECT_EQ(ReadDate(m), "01-01-1991");  // the game's clock never moves the date
}

TEST(SetClock, RejectsWhatIsNotATimeOfDay) {
  // The last entry needs its explicit length of 8: built from a plain literal, the string would
  // end at the embedded null character and be refused just for being short.
  const std::string bad[] = {
      "",          "12:00",      "12:00:000",
      "12:00:0",   "1a:00:00",   "12-00-00",
      "12:00-00",  "12:0a:00",   "12:00:0a",
      " 1:00:00",  "+1:00:00",   "-1:00:00",
      "24:00:01",  "24:01:00",   "25:00:00",
      "99:00:00",  "12:60:00",   "12:00:60",
      "12:00:00 ", "12:00:00\n", std::string("12:00\0:0", 8),
  };
  for (const std::string& text : bad) {
    Machine m;
    try {
      SetClock(m, text);
      ADD_FAILURE() << "accepted \"" << text << "\"";
    } catch (const ProgramExit& end) {
      EXPECT_EQ(end.message, "Illegal function call") << text;
      // A refused text must leave the offset as it was, so the whole text is checked before the
      // clock changes.
      EXPECT_EQ(m.clock.offsetHundredths, 0) << text;
    }
  }
  Machine m;
  EXPECT_NO_THROW(SetClock(m, "00:00:00"));
  EXPECT_NO_THROW(SetClock(m, "23:59:59"));
}

// The date is the start date plus the midnights passed since. From 23:59:58, 18 ticks are 0.98 s
// and stay on the same day; from 23:59:59, 20 ticks are 1.09 s and cross over. A day is about
// 1573043 ticks, so the last case passes three midnights.
TEST(ReadDate, CountsMidnightsOfTheMachineClock) {
  struct Case {
    const char* name;
    int month, day, year;
    int64_t startHundredths;
    uint64_t ticks;
    const char* date;
  } const cases[] = {
      {"default start", 1, 1, 1991, Hundredths(12, 0, 0), 0, "01-01-1991"},
      {"before midnight", 3, 14, 1991, Hundredths(23, 59, 58), 18, "03-14-1991"},
      {"month end", 4, 30, 1991, Hundredths(23, 59, 59), 20, "05-01-1991"},
      {"year end", 12, 31, 1990, Hundredths(23, 59, 59), 20, "01-01-1991"},
      {"leap year", 2, 28, 1992, Hundredths(23, 59, 59), 20, "02-29-1992"},
      {"leap day ends", 2, 29, 1992, Hundredths(23, 59, 59), 20, "03-01-1992"},
      {"common year", 2, 28, 1991, Hundredths(23, 59, 59), 20, "03-01-1991"},
      {"century", 2, 28, 1900, Hundredths(23, 59, 59), 20, "03-01-1900"},
      {"fourth century", 2, 28, 2000, Hundredths(23, 59, 59), 20, "02-29-2000"},
      {"three days", 12, 30, 1999, Hundredths(0, 0, 0), 3 * 1573043 + 10, "01-02-2000"},
  };
  for (const Case& c : cases) {
    Machine m;
    m.clock.startMonth = c.month;
    m.clock.startDay = c.day;
    m.clock.startYear = c.year;
    m.clock.startHundredths = c.startHundredths;
    m.clock.now = c.ticks * CyclesPerTick;
    EXPECT_EQ(ReadDate(m), c.date) << c.name;
  }
}

TEST(ReadDate, IgnoresTheGameClockOffset) {
  Machine m;
  m.clock.startHundredths = Hundredths(23, 0, 0);
  SetClock(m, "00:30:00");  // the game's clock is past midnight, the machine's is not
  EXPECT_EQ(ReadDate(m), "01-01-1991");
  // The start time changes while the offset from the first SetClock is still set, so the next call
  // has to work out a new offset and not add to the old one.
  m.clock.startHundredths = Hundredths(1, 0, 0);
  SetClock(m, "23:30:00");
  EXPECT_EQ(ReadDate(m), "01-01-1991");
}

}  // namespace
