/*
 * Plays the end-of-game score entry and the top ten display on an emulated machine, then checks
 * the screen, tones, emulated clock and score file they leave. A test puts a file on disk, sets
 * the score, queues keys and calls EnterTopTen or ShowTopTen. Keys come by two routes: TypeKeys
 * fills the keyboard buffer ahead of time, while Keys gives a host that delivers each key at its
 * moment and copies the screen just before. Times given to Keys count from the clock at the call,
 * so the clock must be set first. Disk faults are injected through a ScoreFileOps argument.
 */
#include "scores/topten.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game_fixture.h"
#include "pc/clock.h"
#include "pc/speaker.h"
#include "pc/stop.h"
#include "runtime/sound.h"
#include "runtime/timer.h"
#include "scores/scorefile.h"
#include "screen_checks.h"
#include "temp_folder.h"
#include "test_hosts.h"

namespace fs = std::filesystem;

namespace {

constexpr Key Enter{13, 28};
constexpr Key Space{32, 57};
constexpr Key AnyKey{'x', 45};

// The scan code is left at 0, so the tests that type letters this way expect them to be told by
// their character alone.
Key Char(char c) { return Key{static_cast<uint8_t>(c), 0}; }

// A key `seconds` after the keys are given.
struct Timed {
  double seconds;
  Key key;
};

// Joins slots 1 to 10 with single spaces and none at the end, so one string comparison checks the
// whole order.
std::string Initials(const TopTen& t) {
  std::string order;
  for (int i = 1; i <= 10; ++i) order += t[i].Initials + (i < 10 ? " " : "");
  return order;
}

// A table on disk for the game to find.
bool WriteTable(const TopTen& table) {
  WriteBytes(ScoreFileName, ScoreFileText(table));
  return true;
}

// Ten entries with the initials A..J and the given scores.
TopTen Lettered(const std::vector<double>& scores) {
  // `scores` must hold at least ten values, as there is no bounds check: slot i takes scores[i -
  // 1]. Nothing is sorted here, so the caller gives them in the order the slots should have.
  TopTen t = EmptyTopTen();
  for (int i = 1; i <= 10; ++i)
    t[i] = {std::string(1, static_cast<char>('A' + i - 1)), scores[i - 1], 1, "01-01-1991"};
  return t;
}

// The frequencies of the new-score tune, as the speaker plays them.
std::vector<int> TuneTones() {
  // The tune plays on a machine of its own, which leaves the test's clock and speaker timeline
  // untouched.
  Machine m;
  PlayTune(m, "MBL16O0CDEFGAB");
  std::vector<int> freqs;
  // Segments of frequency 0 are silence and are left out, so seven notes give seven entries
  // whatever pauses lie between them.
  for (const ToneSegment& s : m.speaker.timeline)
    if (s.freqHz != 0) freqs.push_back(s.freqHz);
  return freqs;
}

// A game on the Board, in a fresh folder of its own: no real score file is ever touched.
class TopTenTest : public GameFixture {
 protected:
  // Keys at emulated seconds from now, each with the screen it answered kept in `shots`. A wait
  // that goes on ten minutes from now is one that never ends.
  WatchHost<int>& Keys(const std::vector<Timed>& keys) {
    // The fixture owns the host and pc.host just points to it. A second call destroys the earlier
    // host, so a reference returned before must not be used after it.
    host = std::make_unique<WatchHost<int>>();
    const uint64_t now = pc.clock.now;
    for (const Timed& k : keys)
      host->keys.push_back({now + static_cast<uint64_t>(k.seconds * PitHz), k.key});
    host->limit = now + 600 * PitHz;
    shots.clear();
    // shots[i] is the screen as it stood before key i took effect. To see what a key did, look at
    // the next shot. A test that sets its own beforeKey gets no shots.
    host->beforeKey = [this](const Machine& m) { shots.push_back(m.display); };
    pc.host = host.get();
    return *host;
  }
  void TypeKeys(const std::vector<Key>& keys) {
    for (const Key& k : keys) Type(k.ascii, k.scan);
  }
  TopTen FileTable() {
    TopTen t;
    // A missing or damaged file fails the test here, before its contents are compared.
    EXPECT_EQ(ReadScoreFile(t), ScoreRead::Read);
    return t;
  }

  TempFolder folder{"topten"};
  std::unique_ptr<WatchHost<int>> host;
  std::vector<Display> shots;
};

// The bar is slot ten's score or more, but above 0. Against a slot ten of 500, scores 500 and 501
// enter and 499 does not; an empty slot's 0 is not matched by a score of 0.
TEST_F(TopTenTest, AScoreEntersFromSlotTensScoreUpButNeverAtNothing) {
  struct Case {
    const char* name;
    TopTen table;
    double score;
    bool enters;
  };
  const std::vector<double> withTen500 = {9000, 8000, 7000, 6000, 5000,
                                          4000, 3000, 2000, 1000, 500};
  const Case cases[] = {
      {"equal to slot 10", Lettered(withTen500), 500, true},
      {"above slot 10", Lettered(withTen500), 501, true},
      {"below slot 10", Lettered(withTen500), 499, false},
      {"0 against empty slots of 0", EmptyTopTen(), 0, false},
      {"1 against empty slots of 0", EmptyTopTen(), 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t startTick = TickCount(pc.clock);
    // A case that does not enter leaves its two typed keys unread, and the next case would take
    // them as its own initials.
    pc.keyboard.buffer.clear();
    game.Score = c.score;
    game.Level = 4;
    ASSERT_TRUE(WriteTable(c.table));
    const std::string before = ReadBytes(ScoreFileName);
    const auto planes = pc.display.planes;
    const size_t mark = ToneMark();
    // The typed-ahead keys answer the initials. The key at 20 seconds is meant for the table that
    // follows.
    TypeKeys({Char('q'), Enter});
    WatchHost<int>& keys = Keys({{20, AnyKey}});

    ASSERT_NO_THROW(EnterTopTen(game));
    if (c.enters) {
      const TopTen after = FileTable();
      // The search runs over slots 1 to 10 and skips index 0, which holds no rank. The slot
      // differs between cases, so the entry is looked for rather than expected at one place.
      EXPECT_NE(std::find(after.begin() + 1, after.begin() + 11,
                          ScoreEntry{"Q", c.score, 4, "01-01-1991"}),
                after.begin() + 11)
          << Initials(after);
      EXPECT_EQ(keys.Delivered(), 1u) << "the table was shown";
    } else {
      EXPECT_EQ(ReadBytes(ScoreFileName), before);
      // The wait ends on a tick boundary, 18 ticks after the tick it began in. Started anywhere
      // within tick 5, it ends exactly at the start of tick 23.
      EXPECT_EQ(pc.clock.now, (startTick + 18) * CyclesPerTick) << "one second";
      EXPECT_TRUE(pc.display.planes == planes) << "nothing drawn";
      EXPECT_EQ(pc.keyboard.buffer.size(), 2u) << "no key read";
      EXPECT_TRUE(TonesSince(mark).empty());
      EXPECT_EQ(keys.Delivered(), 0u);
    }
  }
}

TEST_F(TopTenTest, TheInitialsAreTakenKeyByKey) {
  const std::vector<int> tune = TuneTones();
  // The tone lists below start with this tune, so an empty or short one would weaken each
  // comparison without being noticed.
  ASSERT_EQ(tune.size(), 7u);
  struct Case {
    const char* name;
    std::vector<Key> keys;
    std::string initials;
    // An accepted letter sounds 100 and a refused key 400; Enter adds no tone.
    std::vector<int> keyTones;
    bool soundOff = false;
  };
  const Case cases[] = {
      {"a b c", {Char('a'), Char('b'), Char('c')}, "ABC", {100, 100, 100}},
      {"a Enter", {Char('a'), Enter}, "A", {100}},
      {"Enter alone", {Enter}, "???", {}},
      {"the third letter ends it, a fourth key is never read",
       {Char('a'), Char('b'), Char('c'), Char('d')},
       "ABC",
       {100, 100, 100}},
      {"refused keys beep and change nothing",
       {Char('1'), Space, Key{8, 14}, Key{27, 1}, Key{0, 72}, Key{224, 75}, Char('@'), Char('{'),
        Char('a'), Enter},
       "A",
       {400, 400, 400, 400, 400, 400, 400, 400, 100}},
      {"[ \\ ] are letters here", {Char('['), Char('\\'), Char(']')}, "[\\]", {100, 100, 100}},
      {"^ _ ` are letters here", {Char('^'), Char('_'), Char('`')}, "^_`", {100, 100, 100}},
      {"A and z, the ends of the range", {Char('A'), Char('z'), Enter}, "AZ", {100, 100}},
      {"with sound off", {Char('1'), Char('a'), Enter}, "A", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With no file the table starts empty, so the score of 100 lands in slot 1 each time and does
    // not meet the entry of the case before.
    fs::remove(ScoreFileName);
    pc.keyboard.buffer.clear();
    game.Score = 100;
    game.SoundOff = c.soundOff;
    const size_t mark = ToneMark();
    TypeKeys(c.keys);
    // The case with a fourth letter leaves it in the buffer. This timed key must still be the one
    // that answers the table, which the Delivered count checks.
    WatchHost<int>& keys = Keys({{20, AnyKey}});

    ASSERT_NO_THROW(EnterTopTen(game));
    // The level is 0 because this test does not set one. Initials ended without a letter are
    // stored as three question marks.
    EXPECT_EQ(FileTable()[1], (ScoreEntry{c.initials, 100, 0, "01-01-1991"}));
    // Sound off silences the tune as well as the key beeps, so that case expects no tones at all.
    std::vector<int> tones = c.soundOff ? std::vector<int>{} : tune;
    tones.insert(tones.end(), c.keyTones.begin(), c.keyTones.end());
    EXPECT_EQ(TonesSince(mark), tones);
    EXPECT_EQ(keys.Delivered(), 1u) << "the table's key answered the table";
  }
}

TEST_F(TopTenTest, TheAnnouncementFlickersThenAsksForInitials) {
  game.Score = 1500;
  // A foreground pixel of the announcement's first letter.
  const auto glyph = FontGlyph('A');
  // Scans the glyph row by row for its first set bit, with bit 7 as the leftmost column. A top row
  // of 0x30 would stop at dx 2, dy 0. The loop relies on the letter having at least one set pixel.
  int dx = 0, dy = 0;
  while (((glyph[dy] >> (7 - dx)) & 1) == 0)
    if (++dx == 8) dx = 0, ++dy;
  WatchHost<int>& keys =
      Keys({{10, Char('a')}, {11, Char('1')}, {12, Key{0, 72}}, {13, Enter}, {20, AnyKey}});
  // The announcement's text starts at pixel 246, 83, so this follows the colour of one lit pixel
  // of its first letter through every wait.
  keys.look = [&](const Machine& m) { return GetPixel(m.display, PageMain, 246 + dx, 83 + dy); };
  keys.mergeSame = true;

  ASSERT_NO_THROW(EnterTopTen(game));
  std::vector<std::pair<int, uint64_t>> colours;  // each new colour and the tick it showed at
  for (const Wait<int>& w : keys.waits) {
    colours.emplace_back(w.picture, w.from / CyclesPerTick);
    // Colour 15 is the last of the flicker; later waits belong to the initials and the table.
    if (w.picture == 15) break;
  }
  std::vector<std::pair<int, uint64_t>> expected;
  // Each colour lasts two ticks, counted from a clock that starts at 0: colour 2 shows at tick 0,
  // colour 3 at tick 2 and colour 15 at tick 26.
  for (int c = 2; c <= 15; ++c) expected.emplace_back(c, 2 * (c - 2));
  EXPECT_EQ(colours, expected);

  // The shots are taken before 'a', '1', the arrow key, Enter and the table's key, in that order.
  ASSERT_EQ(shots.size(), 5u);
  const Display& asking = shots[0];
  // Opposite corners of the frame, then the points one pixel inside them, which already have the
  // box's fill colour.
  EXPECT_EQ(GetPixel(asking, PageMain, 194, 80), 14);
  EXPECT_EQ(GetPixel(asking, PageMain, 433, 135), 14);
  EXPECT_EQ(GetPixel(asking, PageMain, 195, 81), 1);
  EXPECT_EQ(GetPixel(asking, PageMain, 432, 134), 1);
  EXPECT_EQ(TextAtPixel(asking, 246, 83, 19, 15, 1), "A NEW TOP 10 SCORE!");
  EXPECT_EQ(TextAtPixel(asking, 255, 96, 11, 11, 1), "SCORE: 1500");
  EXPECT_EQ(TextAt(asking, 16, 27, 24, 11, 1), "INPUT YOUR INITIALS: ---");

  const Display& typedA = shots[1];
  // The prompt starts in column 27 and its text before the dashes is 21 characters long, so the
  // first initial stands in column 48 and the two dashes left over in 49 and 50.
  EXPECT_EQ(TextAt(typedA, 16, 48, 1, 15, 1), "A");
  EXPECT_EQ(TextAt(typedA, 16, 49, 2, 11, 1), "--");
  // Shot 3 comes before Enter and after both refused keys, so it must match the screen that showed
  // just the A.
  EXPECT_TRUE(shots[3].planes == typedA.planes) << "refused keys changed the screen";

  // Then the screen is cleared and the table shows the new entry.
  const Display& table = shots[4];
  EXPECT_EQ(TextAt(table, 9, 19, 39, 15, 1), "  1:  1500       0     01-01-1991     A");
  // Opposite corners of the screen are black, so the table was drawn on a cleared screen and not
  // over the game.
  EXPECT_EQ(GetPixel(table, PageMain, 0, 0), 0);
  EXPECT_EQ(GetPixel(table, PageMain, 639, 199), 0);
}

TEST_F(TopTenTest, ANewScoreEqualToSlotTensIsNeverDropped) {
  struct Case {
    const char* name;
    std::vector<double> scores;
    std::string initials;
  };
  const Case cases[] = {
      {"one equal score", {900, 800, 700, 600, 500, 400, 300, 200, 100, 50}, "A B C D E F G H I N"},
      {"two equal scores", {900, 800, 700, 600, 500, 400, 300, 200, 50, 50}, "A B C D E F G H I N"},
      {"four equal scores", {900, 800, 700, 600, 500, 400, 50, 50, 50, 50}, "A B C D E F J I H N"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteTable(Lettered(c.scores)));
    pc.keyboard.buffer.clear();
    game.Score = 50;
    TypeKeys({Char('n'), Enter});
    Keys({{20, AnyKey}});
    ASSERT_NO_THROW(EnterTopTen(game));
    EXPECT_EQ(Initials(FileTable()), c.initials);
  }
}

TEST_F(TopTenTest, ShowTopTenDoesNothingWithoutAFile) {
  const auto planes = pc.display.planes;
  Type('x', 45);
  WatchHost<int>& keys = Keys({{10, AnyKey}});
  ASSERT_NO_THROW(ShowTopTen(game));
  EXPECT_TRUE(pc.display.planes == planes);
  EXPECT_EQ(pc.clock.now, 0u) << "nothing waits";
  // The key typed beforehand is still in the buffer, so nothing was read either.
  EXPECT_EQ(pc.keyboard.buffer.size(), 1u);
  EXPECT_EQ(keys.Delivered(), 0u);
  EXPECT_FALSE(fs::exists(ScoreFileName)) << "the table never creates the file";
}

TEST_F(TopTenTest, ShowTopTenDrawsTheFileAndLeavesScreenAndClockAsTheyWere) {
  TopTen t = Lettered({9000, 8000, 7000, 6000, 5000, 4000, 3000, 2000, 1000, 500});
  // Slots 1 and 10 differ in the width of rank, score, level and name, which shows whether the
  // columns stay aligned.
  t[1] = {"ABC", 9000, 3, "12-25-1990"};
  t[10] = {"J", 500, 10, "06-30-1991"};
  ASSERT_TRUE(WriteTable(t));
  // A start other than 0 tells a restored clock from one that was merely reset. It is set before
  // Keys, so the key at 60 seconds arrives at 63.
  pc.clock.now = 3 * PitHz;  // 12:00:03
  const std::string clock = ReadClock(pc);
  const auto planes = pc.display.planes;
  Type('x', 45);  // typed before the prompt: it must not answer it
  WatchHost<int>& keys = Keys({{60, AnyKey}});

  ASSERT_NO_THROW(ShowTopTen(game));
  EXPECT_EQ(keys.Delivered(), 1u);
  // The emulated cycle count runs on past the wait, while the time of day that ReadClock gives is
  // put back. The two checks here cover both sides.
  EXPECT_GE(pc.clock.now, 63 * PitHz) << "the table waited for the later key";
  EXPECT_EQ(ReadClock(pc), clock) << "the time at the table does not count";
  EXPECT_TRUE(pc.display.planes == planes) << "the screen is restored";

  ASSERT_EQ(shots.size(), 1u);
  const Display& s = shots[0];
  // Two nested frames, each tested at opposite corners and one pixel inside them: the outer is
  // filled with colour 7, the inner with colour 1.
  const struct {
    int x, y, colour;
  } pixels[] = {{14, 10, 4}, {614, 178, 4}, {15, 11, 7}, {613, 177, 7},
                {74, 24, 4}, {554, 150, 4}, {75, 25, 1}, {553, 149, 1}};
  for (const auto& p : pixels)
    EXPECT_EQ(GetPixel(s, PageMain, p.x, p.y), p.colour) << p.x << "," << p.y;
  EXPECT_EQ(TextAt(s, 5, 19, 40, 14, 1), "   * *  TOP 10 DELVORIX SCORES  * *     ");
  EXPECT_EQ(TextAt(s, 7, 19, 42, 11, 1), "RANK  SCORE    LEVEL     DATE         NAME");
  EXPECT_EQ(TextAt(s, 9, 19, 41, 15, 1), "  1:  9000       3     12-25-1990     ABC");
  EXPECT_EQ(TextAt(s, 10, 19, 39, 15, 1), "  2:  8000       1     01-01-1991     B");
  EXPECT_EQ(TextAt(s, 18, 19, 39, 15, 1), " 10:  500        10    06-30-1991     J");
  // Rank 10 takes the place of a leading space, so the colon stays in column 22 on all ten rows.
  for (int row = 9; row <= 18; ++row) EXPECT_EQ(TextAt(s, row, 22, 1, 15, 1), ":") << row;
  EXPECT_EQ(TextAt(s, 21, 31, 19, 4, 15), " < PRESS ANY KEY > ");
}

// Three kinds of damage stand for all the ones the reader refuses.
const struct {
  const char* name;
  // A std::string and not a C string, because one case contains a zero byte that would cut it
  // short.
  std::string bytes;
} DamagedFiles[] = {
    {"nine lines",
     [] {
       std::string nine;
       for (int i = 0; i < 9; ++i) nine += "---, 0 , 0 ,00-00-0000\r\n";
       // Each line is well formed and the text ends with the DOS end-of-file character, so the
       // missing tenth line is what makes this file damaged.
       return nine + '\x1a';
     }()},
    {"binary bytes", std::string("\x00\x01\xff\xfe\r\n", 6) + std::string(300, '\xaa')},
    {"a level past 16 bits", "ABC, 900 , 70000 ,12-25-1990\r\n"},
};

TEST_F(TopTenTest, ShowTopTenReportsADamagedFileShowsAnEmptyTableAndMovesNothing) {
  for (const auto& d : DamagedFiles) {
    SCOPED_TRACE(d.name);
    WriteBytes(ScoreFileName, d.bytes);
    // A file already set aside must survive, since showing the table may neither move the damaged
    // file nor replace an older one.
    WriteBytes("DELVORIX.BAD", "older damage");
    const std::string clock = ReadClock(pc);
    const auto planes = pc.display.planes;
    // The first key answers the damage notice, the second the empty table shown after it.
    Keys({{10, AnyKey}, {20, AnyKey}});

    ASSERT_NO_THROW(ShowTopTen(game));
    ASSERT_EQ(shots.size(), 2u);
    const Display& notice = shots[0];
    EXPECT_EQ(GetPixel(notice, PageMain, 194, 80), 14);
    EXPECT_EQ(GetPixel(notice, PageMain, 195, 81), 7);
    EXPECT_EQ(TextAtPixel(notice, 234, 83, 20, 4, 7), " SCORE FILE DAMAGED ");
    EXPECT_EQ(TextAtPixel(notice, 222, 96, 23, 4, 7), " SET ASIDE AT GAME END ");
    EXPECT_EQ(TextAt(shots[1], 9, 19, 41, 15, 1), "  1:  0          0     00-00-0000     ---");

    EXPECT_EQ(ReadBytes(ScoreFileName), d.bytes) << "only read";
    EXPECT_EQ(ReadBytes("DELVORIX.BAD"), "older damage");
    EXPECT_TRUE(pc.display.planes == planes);
    EXPECT_EQ(ReadClock(pc), clock);
  }
}

// A damaged file is set aside at every game's end under a name of its own, and told by it.
TEST_F(TopTenTest, EnterTopTenSetsEachDamagedFileAsideAndWritesAFreshOne) {
  struct Case {
    const char* name;
    double score;
    std::vector<Timed> keys;  // the notice's key first
    TopTen written;
  };
  TopTen withZ = EmptyTopTen();
  withZ[1] = {"Z", 500, 0, "01-01-1991"};
  // Even a score of 0, which cannot enter, must have the damaged file moved and an empty table
  // written in its place.
  const Case cases[] = {
      {"a game that does not enter", 0, {{10, AnyKey}}, EmptyTopTen()},
      {"a game that enters",
       500,
       {{10, AnyKey}, {20, Char('z')}, {21, Enter}, {30, AnyKey}},
       withZ},
  };
  // Counts across both cases and all damaged files, because the files set aside stay in the
  // folder. The first becomes DELVORIX.BAD, the next DELVORIX.BAD.1, and the sixth DELVORIX.BAD.5.
  int setAside = 0;
  for (const Case& c : cases)
    for (const auto& d : DamagedFiles) {
      SCOPED_TRACE(std::string(c.name) + ", " + d.name);
      WriteBytes(ScoreFileName, d.bytes);
      pc.keyboard.buffer.clear();
      game.Score = c.score;
      WatchHost<int>& keys = Keys(c.keys);

      ASSERT_NO_THROW(EnterTopTen(game));
      EXPECT_EQ(keys.Delivered(), c.keys.size());
      ASSERT_FALSE(shots.empty());
      const std::string name =
          setAside == 0 ? "DELVORIX.BAD" : "DELVORIX.BAD." + std::to_string(setAside);
      ++setAside;
      const std::string kept = " KEPT AS " + name + " ";
      EXPECT_EQ(TextAtPixel(shots[0], 234, 83, 20, 4, 7), " SCORE FILE DAMAGED ");
      // Notice lines are centred on x 314 with characters 8 pixels wide, so the start is 314 less
      // 4 per character. The 22 characters of " KEPT AS DELVORIX.BAD " start at 226.
      EXPECT_EQ(TextAtPixel(shots[0], 314 - 4 * static_cast<int>(kept.size()), 96,
                            static_cast<int>(kept.size()), 4, 7),
                kept);
      EXPECT_EQ(ReadBytes(name), d.bytes);
      EXPECT_EQ(FileTable(), c.written);
    }
  // Every one of them is still there.
  for (int n = 1; n < setAside; ++n) EXPECT_TRUE(fs::exists("DELVORIX.BAD." + std::to_string(n)));
}

// The disk's operations, some of them swapped for failing ones.
struct SwappedOps {
  // A copy of the real operations, so replacing one affects neither the shared table nor other
  // tests.
  ScoreFileOps ops = SystemScoreFileOps;
};

int Refused(const char*, const char*) {
  // Fails in the manner of the system call, with -1 and errno set; the notice's reason is expected
  // to match this errno.
  errno = EACCES;
  return -1;
}

TEST_F(TopTenTest, ADamagedFileThatCannotBeMovedIsNeverWrittenOver) {
  SwappedOps swap;
  swap.ops.rename = Refused;
  // Two fields instead of four make this line unreadable as an entry.
  const std::string damaged = "ABC, 900\r\n";
  WriteBytes(ScoreFileName, damaged);
  game.Score = 500;
  WatchHost<int>& keys =
      Keys({{10, AnyKey}, {20, Char('z')}, {21, Enter}, {30, AnyKey}, {40, AnyKey}});

  ASSERT_NO_THROW(EnterTopTen(game, swap.ops));
  EXPECT_EQ(keys.Delivered(), 5u) << "notice, initials, notice again, table";
  EXPECT_EQ(TextAtPixel(shots[0], 234, 83, 20, 4, 7), " SCORE FILE DAMAGED ");
  EXPECT_EQ(TextAtPixel(shots[0], 242, 96, 18, 4, 7), " SCORES NOT SAVED ");
  EXPECT_EQ(TextAtPixel(shots[3], 246, 83, 17, 4, 7), " SCORE NOT SAVED ");
  EXPECT_EQ(TextAtPixel(shots[3], 238, 96, 19, 4, 7), " PERMISSION DENIED ");
  EXPECT_EQ(ReadBytes(ScoreFileName), damaged);
  // The folder holds one entry, the damaged file, so the failed move and save left no extra file
  // behind.
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
}

ssize_t DiskFull(int, const void*, size_t) {
  errno = ENOSPC;
  return -1;
}
int MayNotWrite(const char*) {
  errno = EACCES;
  return -1;
}
// OpenFails receives nothing but a path, so the error to report reaches it through this variable.
// It must be set before the game is called.
int OpenError = 0;
int OpenFails(const char*) {
  errno = OpenError;
  return -1;
}

// A score that cannot be written is told with the reason; the old table stays as it was.
TEST_F(TopTenTest, AScoreThatCannotBeWrittenIsReportedAndTheOldTableKept) {
  struct Case {
    const char* name;
    // Changes one operation in a fresh SwappedOps, so a fault does not carry over into the next
    // case.
    void (*fault)(ScoreFileOps&);
    std::string reason;
  };
  const Case cases[] = {
      {"a full disk", [](ScoreFileOps& o) { o.write = DiskFull; }, " NO SPACE LEFT ON DEVICE "},
      {"a file the player may not write", [](ScoreFileOps& o) { o.mayWrite = MayNotWrite; },
       " PERMISSION DENIED "},
  };
  const TopTen old = Lettered({9000, 8000, 7000, 6000, 5000, 4000, 3000, 2000, 1000, 500});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteTable(old));
    const std::string before = ReadBytes(ScoreFileName);
    SwappedOps swap;
    c.fault(swap.ops);
    pc.keyboard.buffer.clear();
    // 5500 beats the 5000 in slot 5, so the game does try to save and runs into the fault.
    game.Score = 5500;
    TypeKeys({Char('z'), Enter});
    WatchHost<int>& keys = Keys({{10, AnyKey}, {20, AnyKey}});

    ASSERT_NO_THROW(EnterTopTen(game, swap.ops));
    ASSERT_EQ(keys.Delivered(), 2u) << "the notice, then the table";
    EXPECT_EQ(TextAtPixel(shots[0], 246, 83, 17, 4, 7), " SCORE NOT SAVED ");
    EXPECT_EQ(TextAtPixel(shots[0], 314 - 4 * static_cast<int>(c.reason.size()), 96,
                          static_cast<int>(c.reason.size()), 4, 7),
              c.reason);
    EXPECT_EQ(TextAt(shots[1], 9, 19, 39, 15, 1), "  1:  9000       1     01-01-1991     A");
    EXPECT_EQ(ReadBytes(ScoreFileName), before);
    // A failed save must also leave no partly written file next to the old table.
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
  }
}

// A file that is there but cannot be read is never taken for a missing one.
TEST_F(TopTenTest, AnUnreadableFileIsToldAndNeverWrittenOver) {
  struct Case {
    const char* name;
    int error;  // 0: a folder stands in its place
    std::string reason;
  };
  const Case cases[] = {
      {"mode 000", EACCES, " PERMISSION DENIED "},
      {"a disk error", EIO, " INPUT/OUTPUT ERROR "},
      {"no file handles left", EMFILE, " TOO MANY OPEN FILES "},
      {"a folder of that name", 0, " IS A DIRECTORY "},
  };
  const TopTen old = Lettered({9000, 8000, 7000, 6000, 5000, 4000, 3000, 2000, 1000, 500});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // remove_all clears a file as well as a folder, whichever stands under the name.
    fs::remove_all(ScoreFileName);
    if (c.error) {
      ASSERT_TRUE(WriteTable(old));
    } else {
      fs::create_directory(ScoreFileName);
    }
    // Reads the disk directly and not through the swapped operations, so the contents can be
    // compared even while the game's own open fails. A folder has no bytes to read, so a fixed
    // text stands for it.
    const auto contents = [] {
      return fs::is_directory(ScoreFileName) ? std::string("a folder") : ReadBytes(ScoreFileName);
    };
    const std::string before = contents();
    SwappedOps swap;
    OpenError = c.error;
    // The folder case keeps the real operations, so its error comes from the system itself.
    if (c.error) swap.ops.openRead = OpenFails;
    const auto texts = [&c](const Display& d, const std::string& first) {
      EXPECT_EQ(TextAtPixel(d, 314 - 4 * static_cast<int>(first.size()), 83,
                            static_cast<int>(first.size()), 4, 7),
                first);
      EXPECT_EQ(TextAtPixel(d, 314 - 4 * static_cast<int>(c.reason.size()), 96,
                            static_cast<int>(c.reason.size()), 4, 7),
                c.reason);
    };

    // At the game's end: told before the initials, and the score told as not saved.
    pc.keyboard.buffer.clear();
    // Higher than the best score in the old table, so the entry would have a place if the file
    // could be read.
    game.Score = 100000;
    WatchHost<int>& keys = Keys({{10, AnyKey}, {20, Char('z')}, {21, Enter}, {30, AnyKey}});
    ASSERT_NO_THROW(EnterTopTen(game, swap.ops));
    EXPECT_EQ(keys.Delivered(), 4u) << "notice, initials, notice; no table to show";
    texts(shots[0], " SCORE FILE UNREADABLE ");
    texts(shots[3], " SCORE NOT SAVED ");
    EXPECT_EQ(contents(), before);
    EXPECT_EQ(fs::is_directory(ScoreFileName), c.error == 0);

    // With H: told, and no table.
    WatchHost<int>& shown = Keys({{10, AnyKey}, {20, AnyKey}});
    ASSERT_NO_THROW(ShowTopTen(game, swap.ops));
    EXPECT_EQ(shown.Delivered(), 1u);
    texts(shots[0], " SCORE FILE UNREADABLE ");
    EXPECT_EQ(contents(), before);
  }
}

// Another game wrote its entry while this one's initials were typed: both stay.
TEST_F(TopTenTest, AnotherGamesEntryWrittenDuringTheInitialsStays) {
  ASSERT_TRUE(WriteTable(Lettered({900, 800, 700, 600, 500, 400, 300, 200, 100, 50})));
  game.Score = 650;
  WatchHost<int>& keys = Keys({{10, Char('m')}, {11, Char('e')}, {12, Enter}, {20, AnyKey}});
  keys.beforeKey = [&](const Machine&) {
    // Lets the other entry through at a single key, so it is written once, after this game has
    // already announced its score.
    if (keys.Delivered() != 1) return;
    ASSERT_TRUE(AddToScoreFile({"OTH", 750, 2, "01-01-1991"}).saved);
  };
  ASSERT_NO_THROW(EnterTopTen(game));
  EXPECT_EQ(Initials(FileTable()), "A B OTH C ME D E F G H");
}

// Once announced, a score is kept however the program ends during the initials.
TEST_F(TopTenTest, TheProgramEndingDuringTheInitialsWritesTheEntry) {
  struct Case {
    const char* name;
    std::vector<Timed> keys;
    std::string initials;
    bool saveFails;
    // At 15 seconds the typed keys have been taken and the initials are still open. The case with
    // 0.5 ends about 9 ticks in, well before the flicker's last colour at tick 26.
    double endAt = 15;  // seconds from the start
  };
  const Case cases[] = {
      {"after one letter", {{10, Char('q')}}, "Q", false},
      {"after two letters and a refused key",
       {{10, Char('q')}, {11, Char('r')}, {12, Space}},
       "QR",
       false},
      {"before any letter", {}, "???", false},
      {"while the announcement flickers", {}, "???", false, 0.5},
      {"and the file cannot be written", {{10, Char('q')}}, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteTable(Lettered({900, 800, 700, 600, 500, 400, 300, 200, 100, 50})));
    const std::string before = ReadBytes(ScoreFileName);
    SwappedOps swap;
    if (c.saveFails) swap.ops.write = DiskFull;
    pc.keyboard.buffer.clear();
    game.Score = 850;
    game.Level = 3;
    WatchHost<int>& keys = Keys(c.keys);
    // Then the program ends, as a signal ends it.
    keys.limit = pc.clock.now + static_cast<uint64_t>(c.endAt * PitHz);
    try {
      EnterTopTen(game, swap.ops);
      ADD_FAILURE() << "the program's end went on";
    } catch (const ProgramExit& exit) {
      if (c.saveFails) {
        // The reason for the exit stays in front and the failed save is added after it, with an
        // exit status of 1. A save that works leaves the message as it was.
        EXPECT_EQ(exit.message,
                  "waited past the test's limit; score not saved in DELVORIX.SCR: No space left "
                  "on device");
        EXPECT_EQ(exit.status, 1);
      } else {
        EXPECT_EQ(exit.message, "waited past the test's limit") << "nothing more to say";
      }
    }
    if (c.saveFails) {
      EXPECT_EQ(ReadBytes(ScoreFileName), before);
    } else {
      // 850 falls between A's 900 and B's 800, so the entry takes slot 2 and J drops out.
      EXPECT_EQ(Initials(FileTable()), "A " + c.initials + " B C D E F G H I");
      EXPECT_EQ(FileTable()[2], (ScoreEntry{c.initials, 850, 3, "01-01-1991"}));
    }
  }
}

// Another game holds the folder's lock at this one's end: the window is answered meanwhile and
// emulated time stands still; the score goes in once the other lets go, and a wait that the
// program's end breaks off says the file was in use.
TEST_F(TopTenTest, AnotherGameHoldingTheFileIsWaitedForWithTheClockStill) {
  const TopTen old = Lettered({9000, 8000, 7000, 6000, 5000, 4000, 3000, 2000, 1000, 500});
  for (const bool lets_go : {true, false}) {
    SCOPED_TRACE(lets_go ? "the other game lets go" : "the window is closed meanwhile");
    WriteBytes(ScoreFileName, ScoreFileText(old));
    // flock locks belong to the open file description, so a lock taken here also blocks one that
    // the game takes through its own open, though both run in the same process.
    int lock = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    // LOCK_NB makes the test fail at once instead of hanging if the folder is already locked.
    ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
    pc.keyboard.buffer.clear();
    game.Score = 5500;
    TypeKeys({Char('z'), Enter});
    WatchHost<int>& keys = Keys({{10, AnyKey}, {20, AnyKey}});
    std::vector<uint64_t> asked;
    keys.whileBusy = [&](Machine& m) {
      asked.push_back(m.clock.now);
      // Closing the descriptor releases the lock. The -1 keeps the close after the game from
      // closing it a second time.
      if (asked.size() == 5 && lets_go) {
        close(lock);
        lock = -1;
      }
      // Returning false breaks off the wait, as closing the window does. When the lock is not
      // released, asks 1 to 4 return true and every later one false.
      return lets_go || asked.size() < 5;
    };
    const uint64_t end = pc.clock.now;
    ASSERT_NO_THROW(EnterTopTen(game));
    if (lock >= 0) close(lock);
    // More than five asks are allowed, because the lock may be met again when the score is saved.
    ASSERT_GE(asked.size(), 5u);
    EXPECT_EQ(asked[0], end) << "not asked at the game's end, before the initials";
    EXPECT_EQ(asked[4], end) << "emulated time went on while waiting";
    if (lets_go) {
      // 5500 goes between 6000 and 5000, which is slot 5.
      EXPECT_EQ(FileTable()[5].Initials, "Z");
      continue;
    }
    EXPECT_EQ(TextAtPixel(shots[0], 246, 83, 17, 4, 7), " SCORE NOT SAVED ");
    EXPECT_EQ(TextAtPixel(shots[0], 262, 96, 13, 4, 7), " FILE IN USE ");
    EXPECT_EQ(ReadBytes(ScoreFileName), ScoreFileText(old));
  }
}

// H while another game holds the file: the table is read once it lets go, never half-way
// through its rewrite, and emulated time stands still meanwhile.
TEST_F(TopTenTest, TheTableWaitsForAnotherGameHoldingTheFile) {
  WriteTable(Lettered({9000, 8000, 7000, 6000, 5000, 4000, 3000, 2000, 1000, 500}));
  int lock = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
  WatchHost<int>& keys = Keys({{10, AnyKey}});
  std::vector<uint64_t> asked;
  keys.whileBusy = [&](Machine& m) {
    asked.push_back(m.clock.now);
    // The table is rewritten before the lock is released, so a reader that waited properly must
    // show OTH. One that read too early would show A.
    if (asked.size() == 3) {
      TopTen t = Lettered({9000, 8000, 7000, 6000, 5000, 4000, 3000, 2000, 1000, 500});
      t[1].Initials = "OTH";
      WriteTable(t);
      close(lock);
    }
    return true;
  };
  const uint64_t before = pc.clock.now;
  ASSERT_NO_THROW(ShowTopTen(game));
  // Three asks exactly: the wait ends as soon as the lock is free.
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[2], before) << "emulated time went on while waiting";
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(TextAt(shots[0], 9, 19, 41, 15, 1), "  1:  9000       1     01-01-1991     OTH");
}

}  // namespace
