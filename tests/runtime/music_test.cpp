/*
 * Plays music strings on a fresh simulated machine and compares the speaker's timeline with the
 * notes and silences expected. PlayTune adds tone segments to the timeline; Entries turns their
 * cycle positions back into frequencies and lengths in units of 1/22 tick, and Notes builds the
 * usual expectation of sounding and silent pairs. The machine's clock tells whether a call waited:
 * a background tune leaves it at 0 until the sound queue fills, while a foreground tune moves it
 * on. Octave, note length and mode stay in the speaker after a call, so independent cases each
 * need their own Machine.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "pc/machine.h"
#include "pc/speaker.h"
#include "pc/stop.h"
#include "runtime/sound.h"

namespace {

struct Entry {
  int freqHz;
  uint64_t units;
  bool operator==(const Entry&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Entry& e) {
  return os << "{" << e.freqHz << " Hz, " << e.units << " units}";
}

// Adding 11, half of 22, rounds to the nearest cycle. Entries passes units counted from time 0,
// not single lengths, so rounding errors do not add up along a tune.
uint64_t UnitCycles(uint64_t units) { return (units * CyclesPerTick + 11) / 22; }

// The timeline as frequencies and lengths in units, for a machine whose speaker started at 0
// and never fell idle; each boundary must sit exactly on its unit.
std::vector<Entry> Entries(const Machine& m) {
  std::vector<Entry> entries;
  uint64_t units = 0;
  for (const ToneSegment& s : m.speaker.timeline) {
    EXPECT_EQ(s.startCycle, UnitCycles(units)) << "entry " << entries.size();
    // Finds the first unit whose cycle reaches the segment's end; the check after the loop then
    // fails if the end lies between two units.
    uint64_t end = units;
    while (UnitCycles(end) < s.endCycle) ++end;
    EXPECT_EQ(s.endCycle, UnitCycles(end)) << "entry " << entries.size();
    entries.push_back({s.freqHz, end - units});
    units = end;
  }
  return entries;
}

// A tune of seven notes, each sounding `tone` units and then silent for `rest`.
std::vector<Entry> Notes(std::initializer_list<int> freqsHz, uint64_t tone, uint64_t rest) {
  std::vector<Entry> entries;
  for (int f : freqsHz) {
    entries.push_back({f, tone});
    entries.push_back({0, rest});
  }
  return entries;
}

TEST(PlayTune, TheGamesFourTunes) {
  struct Case {
    const char* music;
    const char* tune;
    std::vector<Entry> heard;
  };
  // A quarter note is 200 units at tempo 120, so L16 gives 50: 7/8 of it sounds and 1/8 is silent,
  // each rounded down to 43 and 6. L5 gives 160 units, split into 140 and 20. The longest tune
  // makes 28 entries, which still fit in the queue.
  const Case cases[] = {
      {"o0 X", "MBL16CDEFGAB", Notes({65, 73, 82, 87, 98, 110, 123}, 43, 6)},
      {"o0 X", "MBL5CDEFGAB", Notes({65, 73, 82, 87, 98, 110, 123}, 140, 20)},
      {"X", "MBL16O1BAGFEDCO0BAGFEDC",
       Notes({247, 220, 196, 175, 165, 147, 131, 123, 110, 98, 87, 82, 73, 65}, 43, 6)},
      {"X", "MBL16O0CDEFGAB", Notes({65, 73, 82, 87, 98, 110, 123}, 43, 6)},
  };
  for (const Case& c : cases) {
    Machine m;
    PlayTune(m, c.music, {c.tune});
    EXPECT_EQ(Entries(m), c.heard) << c.tune;
    EXPECT_EQ(m.clock.now, 0u) << c.tune << ": a background tune does not hold up the game";
    EXPECT_TRUE(m.speaker.background) << c.tune;
  }
}

// The two tunes make 28 entries together, so the second call does not have to wait for room
// either. Entries also checks that the second tune starts on the very unit where the first ends.
TEST(PlayTune, SecondTuneRightAfterTheFirstPlaysAfterIt) {
  Machine m;
  constexpr std::string_view tune = "MBL16CDEFGAB";
  PlayTune(m, "o0 X", {tune});
  PlayTune(m, "o0 X", {tune});
  EXPECT_EQ(m.clock.now, 0u);
  std::vector<Entry> twice = Notes({65, 73, 82, 87, 98, 110, 123}, 43, 6);
  twice.insert(twice.end(), twice.begin(), twice.end());
  EXPECT_EQ(Entries(m), twice);
}

// Single commands on a fresh machine: octave 4, quarter notes, tempo 120, normal style.
TEST(PlayTune, NotesLengthsAndCommands) {
  struct Case {
    const char* music;
    std::vector<Entry> heard;
  };
  // Each dot multiplies the length by 3/2: C4.. lasts 200 * 9/4 = 450 units, split into 393 and
  // 56. T255L64 leaves 200 * 120 / 255 / 16 = 5 whole units, whose eighth rounds down to 0, so no
  // silent entry follows. MS sounds 3/4 of the length and ML all of it.
  const Case cases[] = {
      {"C", {{1047, 175}, {0, 25}}},  // 1046.5 rounds up
      {"c", {{1047, 175}, {0, 25}}},
      {"O6A", {{7040, 175}, {0, 25}}},
      {"O5C#", {{2218, 175}, {0, 25}}},
      {"O5C+", {{2218, 175}, {0, 25}}},
      {"O2D-", {{277, 175}, {0, 25}}},
      {"O1C-", {{123, 175}, {0, 25}}},  // flat C is the B below
      {"O0B#", {{131, 175}, {0, 25}}},
      {"O3<C", {{262, 175}, {0, 25}}},
      {"O6>C", {{4186, 175}, {0, 25}}},  // no octave above 6
      {"O0<C", {{65, 175}, {0, 25}}},
      {"N1", {{65, 175}, {0, 25}}},
      {"N84", {{7902, 175}, {0, 25}}},
      {"N0", {{0, 200}}},
      {"L16C", {{1047, 43}, {0, 6}}},
      {"L5C", {{1047, 140}, {0, 20}}},
      {"C8", {{1047, 87}, {0, 12}}},
      {"C8C", {{1047, 87}, {0, 12}, {1047, 175}, {0, 25}}},  // a note's own length is its own
      {"C4.", {{1047, 262}, {0, 37}}},
      {"C4..", {{1047, 393}, {0, 56}}},
      {"T60C", {{1047, 350}, {0, 50}}},
      {"T255L64C", {{1047, 4}}},  // 5 units: no room left for a silence
      {"MSC", {{1047, 150}, {0, 50}}},
      {"MLC", {{1047, 200}}},
      {"MLMNC", {{1047, 175}, {0, 25}}},
      {"P4", {{0, 200}}},
      {"P8.", {{0, 150}}},
      {" L 1 6 C ", {{1047, 43}, {0, 6}}},
      {"", {}},
      {"O2", {}},
  };
  for (const Case& c : cases) {
    Machine m;
    // Set directly, so that each string holds just the command under test.
    m.speaker.background = true;
    PlayTune(m, c.music);
    EXPECT_EQ(Entries(m), c.heard) << '"' << c.music << '"';
  }
}

TEST(PlayTune, ForegroundNotesWaitLikeTones) {
  Machine m;
  PlayTune(m, "L16CD");
  // C 0-43, its silence 43-49, D 49-92: the call returns as D's silence starts.
  EXPECT_EQ(m.clock.now, UnitCycles(92));
  // The fourth entry is D's silence, already in the timeline although the call did not wait for
  // it.
  EXPECT_EQ(m.speaker.timeline.size(), 4u);
  EXPECT_FALSE(m.speaker.background);
}

// The first note and its silence end at 43 + 6 = 49 units; by then 34 - 2 = 32 entries are left,
// which is a full queue.
TEST(PlayTune, BackgroundTuneWaitsOnceTheQueueIsFull) {
  Machine m;
  PlayTune(m, "MBL16CDEFGABCDEFGABCDE");  // 17 notes, 34 entries
  EXPECT_EQ(m.clock.now, UnitCycles(49)) << "the 33rd and 34th entries wait for the first two";
  EXPECT_EQ(QueuedEntries(m), SoundQueueSize);
}

// O1 and L16, set inside a reference, still hold in later calls: C sounds at 131 Hz for 43 units,
// not at 1047 Hz for 175. Background mode holds as well, until MF ends it.
TEST(PlayTune, MusicStatePersistsBetweenTunes) {
  Machine m;
  PlayTune(m, "X", {"MBL16O1B"});
  PlayTune(m, "C");
  PlayTune(m, "MFC");
  EXPECT_EQ(Entries(m),
            (std::vector<Entry>{{247, 43}, {0, 6}, {131, 43}, {0, 6}, {131, 43}, {0, 6}}));
  EXPECT_FALSE(m.speaker.background);
  EXPECT_EQ(m.speaker.octave, 1);
  EXPECT_EQ(m.speaker.noteLength, 16);
}

TEST(PlayTune, XPlaysTheNextReferenceInPlace) {
  struct Case {
    const char* music;
    std::vector<std::string> references;
    std::vector<int> freqsHz;  // of the notes heard, silences left out
  };
  const Case cases[] = {
      {"XD", {"C"}, {1047, 1175}},
      {"XD", {"CXF", "E"}, {1047, 1319, 1397, 1175}},  // X inside a reference takes the next
      {"X X", {"C", "E"}, {1047, 1319}},
      {"CX", {"L16", "E"}, {1047}},  // references left over are not played
      {"O0 x", {"mbl16c"}, {65}},
      {"X", {""}, {}},
  };
  for (const Case& c : cases) {
    Machine m;
    m.speaker.background = true;
    // A braced list has a fixed length in the source, so each number of references needs its own
    // call. A case with any other number would play nothing.
    switch (c.references.size()) {
      case 1:
        PlayTune(m, c.music, {c.references[0]});
        break;
      case 2:
        PlayTune(m, c.music, {c.references[0], c.references[1]});
        break;
    }
    std::vector<int> heard;
    for (const ToneSegment& s : m.speaker.timeline) {
      if (s.freqHz != 0) heard.push_back(s.freqHz);
    }
    EXPECT_EQ(heard, c.freqsHz) << '"' << c.music << '"';
  }
}

// Many cases sit one step past a limit: N84, L64 and T255 play in the cases above, N85, L65 and
// T256 are refused here. O0C- and O6B# would leave the range of notes, and an X needs a reference
// that is still unused.
TEST(PlayTune, BadStringsAreAnIllegalFunctionCall) {
  using namespace std::string_view_literals;
  struct Case {
    std::string_view music;
    std::vector<std::string_view> references;
  };
  const Case cases[] = {
      {"L0", {}},
      {"L65", {}},
      {"L", {}},
      {"LC", {}},
      {"O7", {}},
      {"O", {}},
      {"T31", {}},
      {"T256", {}},
      {"P0", {}},
      {"P65", {}},
      {"N85", {}},
      {"N", {}},
      {"C0", {}},
      {"C65", {}},
      {"M", {}},
      {"MQ", {}},
      {"H", {}},
      {"Z", {}},
      {"C;D", {}},
      {"C\0D"sv, {}},
      {"C\xFF", {}},
      {"X", {}},
      {"XX", {"C"}},
      {"X", {"CX"}},
      {"O0C-", {}},
      {"O6B#", {}},
      {"L99999999999999999999", {}},
      {"C.....................................", {}},
  };
  for (const Case& c : cases) {
    Machine m;
    m.speaker.background = true;
    // Only the exit message is compared, not what was queued before the bad character.
    try {
      if (c.references.empty()) {
        PlayTune(m, c.music);
      } else {
        PlayTune(m, c.music, {c.references[0]});
      }
      ADD_FAILURE() << '"' << c.music << "\" was accepted";
    } catch (const ProgramExit& end) {
      EXPECT_EQ(end.message, "Illegal function call") << '"' << c.music << '"';
    }
  }
}

TEST(PlayTune, NeverReadsPastTheString) {
  // The view ends before the digit that follows it in memory.
  const std::string text = "L16";
  Machine m;
  PlayTune(m, std::string_view(text.data(), 2));
  EXPECT_EQ(m.speaker.noteLength, 1);

  const std::string reference = "O1C5";
  Machine n;
  PlayTune(n, "MBX", {std::string_view(reference.data(), 3)});
  // With the 5 that follows in memory, C would be split into 140 and 20 units instead.
  EXPECT_EQ(Entries(n), (std::vector<Entry>{{131, 175}, {0, 25}}));
}

}  // namespace
