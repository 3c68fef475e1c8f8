/*
 * Tests the emulated PC keyboard against a virtual clock counted in cycles, PitHz of them to the
 * second, so nothing here waits in real time. Keys go in either directly through KeyDown and KeyUp
 * or from a scripted host, which hands them over when a wait or an idle runs the machine forward.
 * The tests then look at the buffer, at the key a read gives back and at the clock, since the
 * cycle at which a call returns shows what it waited for. They cover the buffer's limit, the pace
 * of repeats, the ways of reading a key, and what a wait tells the host.
 */
#include "pc/keyboard.h"
#include "runtime/keys.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "pc/machine.h"
#include "pc/pckeys.h"

// Readable failures: (ascii, scan).
void PrintTo(const Key& key, std::ostream* os) {
  *os << "(" << int{key.ascii} << ", " << int{key.scan} << ")";
}

namespace {

constexpr Key KeyA{'a', 30}, KeyQ{'q', 16}, KeyY{'y', 21}, KeySeven{'7', 8};
// Up with no character, only a scan code; reading ArrowUp gives this same value.
constexpr Key KeypadUp{0, 72};

// Plays keys in at their stamps, keeping the RunUntil contract: it stops at each event it
// delivers.
class ScriptHost : public Host {
 public:
  // A release uses only the scan code of `key`; a press uses the whole of it.
  struct Event {
    uint64_t stamp;
    bool down;
    Key key;
  };
  explicit ScriptHost(std::vector<Event> script) : events(std::move(script)) {}

  // Delivers at most one event a call and returns its stamp, or `until` when none is due by then.
  // An event stamped exactly `until` still counts as due. The script must be in order of time,
  // because `next` only moves forward and a late entry would hold back those behind it.
  uint64_t RunUntil(Machine& m, uint64_t until) override {
    ++calls;
    if (next == events.size() || events[next].stamp > until) return until;
    const Event& e = events[next++];
    if (e.down)
      KeyDown(m, e.key, e.stamp);
    else
      KeyUp(m, e.key.scan, e.stamp);
    return e.stamp;
  }

  std::vector<Event> events;
  size_t next = 0;
  int calls = 0;
};

// Press and release at once, as a typed key.
std::vector<ScriptHost::Event> Typed(std::vector<std::pair<uint64_t, Key>> keys) {
  std::vector<ScriptHost::Event> events;
  for (const auto& [stamp, key] : keys) {
    events.push_back({stamp, true, key});
    events.push_back({stamp, false, key});
  }
  return events;
}

TEST(KeyBuffer, HoldsFifteenKeysAndDropsTheRest) {
  Machine m;
  // Twenty different keys, 'a' to 't', each let go at once so that none repeats. The first
  // fifteen, 'a' to 'o', must survive in order; the last five are lost.
  for (int i = 0; i < 20; ++i) {
    const Key key{static_cast<uint8_t>('a' + i), static_cast<uint8_t>(i + 1)};
    KeyDown(m, key, 0);
    KeyUp(m, key.scan, 0);
  }
  ASSERT_EQ(m.keyboard.buffer.size(), 15u);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(PollKey(m).ascii, 'a' + i) << "position " << i;
  EXPECT_EQ(m.keyboard.buffer.size(), 0u);
}

TEST(Typematic, FirstRepeatAfterHalfASecondThenTenPointNineASecond) {
  Machine m;
  const uint64_t pressed = 12345;
  m.clock.now = pressed;
  KeyDown(m, ArrowRight, pressed);
  const uint64_t firstRepeat = pressed + TypematicDelayCycles;
  EXPECT_EQ(NextRepeatAt(m.keyboard), firstRepeat);
  // One cycle short of the repeat and then the cycle itself, which pins the moment exactly.
  Idle(m, firstRepeat - 1, false);
  EXPECT_EQ(m.keyboard.buffer.size(), 1u);
  Idle(m, firstRepeat, false);
  EXPECT_EQ(m.keyboard.buffer.size(), 2u);
  // A second more of holding: repeats at firstRepeat + k * period for k = 1..10.
  Idle(m, firstRepeat + PitHz, false);
  // The press, the first repeat and ten more. At 10.9 a second the tenth falls about 0.917 s after
  // the first repeat and the eleventh about 1.009 s after it, just outside the second.
  EXPECT_EQ(m.keyboard.buffer.size(), 12u);
  EXPECT_NEAR(static_cast<double>(PitHz) / TypematicRepeatCycles, 10.9, 0.01);
  EXPECT_NEAR(static_cast<double>(TypematicDelayCycles) / PitHz, 0.5, 1e-6);
  for (const Key& k : m.keyboard.buffer) EXPECT_EQ(k, ArrowRight);
}

TEST(Typematic, ReleaseStopsTheRepeats) {
  Machine m;
  // Let go ten cycles after the first repeat, long before a second one is due.
  ScriptHost host({{0, true, ArrowLeft}, {TypematicDelayCycles + 10, false, ArrowLeft}});
  m.host = &host;
  Idle(m, 10 * PitHz, false);
  EXPECT_EQ(m.keyboard.buffer.size(), 2u);  // the press and one repeat
  // UINT64_MAX stands for no repeat to come.
  EXPECT_EQ(NextRepeatAt(m.keyboard), UINT64_MAX);
}

TEST(Typematic, HostAutoRepeatIsIgnored) {
  Machine m;
  std::vector<ScriptHost::Event> script;
  // Presses of a key already down, with no release between them, as a host's own auto-repeat sends
  // them. If they were queued the buffer would hold more than one key; if they restarted the
  // delay, the repeat checked below would come late.
  for (uint64_t t = 1000; t < PitHz; t += 40000) script.push_back({t, true, ArrowUp});
  ScriptHost host(script);
  m.host = &host;
  Idle(m, 1000 + TypematicDelayCycles - 1, false);
  EXPECT_EQ(m.keyboard.buffer.size(), 1u);
  Idle(m, 1000 + TypematicDelayCycles, false);  // paced from the first press, not the last
  EXPECT_EQ(m.keyboard.buffer.size(), 2u);
}

TEST(Typematic, OnlyTheLastKeyPressedRepeats) {
  Machine m;
  const uint64_t leftAt = 200000;
  ScriptHost host({{0, true, ArrowRight},
                   {leftAt, true, ArrowLeft},
                   {leftAt + 1000, false, ArrowRight}});  // letting go of the old key
  m.host = &host;
  Idle(m, leftAt + TypematicDelayCycles + 2 * TypematicRepeatCycles, false);
  // ArrowRight gives its press only, as ArrowLeft takes over before the delay is up. ArrowLeft
  // gives its press, the repeat at the end of the delay and one for each of the two periods after
  // it: four in all. The release of ArrowRight must not stop them.
  const std::vector<Key> expected = {ArrowRight, ArrowLeft, ArrowLeft, ArrowLeft, ArrowLeft};
  EXPECT_EQ(std::vector<Key>(m.keyboard.buffer.begin(), m.keyboard.buffer.end()), expected);
}

TEST(Typematic, AFullBufferDropsRepeatsButKeepsTheirPace) {
  Machine m;
  KeyDown(m, ArrowDown, 0);
  Idle(m, 5 * PitHz, false);
  EXPECT_EQ(m.keyboard.buffer.size(), 15u);
  FlushKeys(m);
  const uint64_t next = NextRepeatAt(m.keyboard);
  EXPECT_GT(next, m.clock.now);
  EXPECT_LE(next, m.clock.now + TypematicRepeatCycles);
  // The press was at cycle 0, so repeats fall at the delay plus whole periods. The remainder is 0
  // only if the dropped repeats moved the schedule on just as stored ones do.
  EXPECT_EQ((next - TypematicDelayCycles) % TypematicRepeatCycles, 0u);
  Idle(m, next, false);
  EXPECT_EQ(m.keyboard.buffer.size(), 1u);
}

TEST(Typematic, AStaleStampIsTakenAsNow) {
  Machine m;
  m.clock.now = 5 * PitHz;
  KeyDown(m, ArrowDown, 0);
  EXPECT_EQ(NextRepeatAt(m.keyboard), 5 * PitHz + TypematicDelayCycles);
  Idle(m, 5 * PitHz + 1, false);
  EXPECT_EQ(m.keyboard.buffer.size(), 1u);  // no burst of back-dated repeats
}

TEST(PollKey, GivesNothingAtOnceWhenNoKeyIsWaiting) {
  Machine m;
  // The key is still 29000 cycles away when the poll is made.
  ScriptHost host(Typed({{30000, KeyA}}));
  m.host = &host;
  m.clock.now = 1000;
  EXPECT_EQ(PollKey(m), Key{});
  EXPECT_EQ(m.clock.now, 1000u) << "an empty poll waited";
}

TEST(PollKey, TakesAWaitingKeyWithoutWaiting) {
  Machine m;
  m.clock.now = 1000;
  KeyDown(m, KeyA, 1000);
  EXPECT_EQ(PollKey(m), KeyA);
  EXPECT_EQ(m.clock.now, 1000u);
}

// The sleep ends on a multiple of CyclesPerTick, not one tick's length after the call: from 1000
// it ends at CyclesPerTick. Starting right on a boundary sleeps a whole tick.
TEST(IdleForKey, SleepsToTheNextTickWhenNothingComes) {
  struct Case {
    uint64_t startCycles, endCycles;
  } const cases[] = {
      {0, CyclesPerTick},
      {1000, CyclesPerTick},
      {3 * CyclesPerTick, 4 * CyclesPerTick},
      {4 * CyclesPerTick - 1, 4 * CyclesPerTick},
  };
  for (const Case& c : cases) {
    Machine m;
    m.clock.now = c.startCycles;
    IdleForKey(m);
    EXPECT_EQ(m.clock.now, c.endCycles) << c.startCycles;
  }
}

TEST(IdleForKey, WakesForAKeyBeforeTheTickEnds) {
  struct Case {
    const char* name;
    uint64_t keyAt, wokeAt;
  } const cases[] = {
      {"a key on its way", 30000, 30000},
      {"a key already waiting", 1000, 1000},
  };
  for (const Case& c : cases) {
    Machine m;
    ScriptHost host(Typed({{c.keyAt, KeyA}}));
    m.host = &host;
    m.clock.now = 1000;
    // For the waiting case the key must be in the buffer before the call, so that the clock stays
    // at 1000.
    if (c.keyAt == m.clock.now) KeyDown(m, KeyA, m.clock.now);
    IdleForKey(m);
    EXPECT_EQ(m.clock.now, c.wokeAt) << c.name;
    EXPECT_EQ(PollKey(m), KeyA) << c.name;
  }
}

TEST(EnhancedKeys, GreyKeysReadLikeTheKeypad) {
  struct Case {
    const char* name;
    Key pressed, given;
  } const cases[] = {
      {"cursor block up", ArrowUp, {0, 72}},
      {"keypad up", KeypadUp, {0, 72}},
      {"cursor block right", ArrowRight, {0, 77}},
      {"delete", {224, 83}, {0, 83}},
      {"keypad 5 with Num Lock", {'5', 76}, {0, 255}},
      {"main 5", {'5', 6}, {'5', 6}},
      {"keypad 8 with Num Lock", {'8', 72}, {'8', 72}},
      {"enter", {13, 28}, {13, 28}},
      {"letter", KeyA, KeyA},
  };
  // The second press is taken as auto-repeat and adds nothing; the release makes the third count
  // as new. That leaves one key for PollKey and one for WaitKey, which must read it alike.
  for (const Case& c : cases) {
    Machine m;
    KeyDown(m, c.pressed, 0);
    KeyDown(m, c.pressed, 0);
    KeyUp(m, c.pressed.scan, 0);
    KeyDown(m, c.pressed, 0);
    EXPECT_EQ(PollKey(m), c.given) << "PollKey, " << c.name;
    EXPECT_EQ(WaitKey(m), c.given) << "WaitKey, " << c.name;
  }
}

TEST(WaitKey, WaitsForTheNextKey) {
  Machine m;
  ScriptHost host(Typed({{3 * PitHz + 77, ArrowUp}}));
  m.host = &host;
  EXPECT_EQ(WaitKey(m), KeypadUp);
  EXPECT_EQ(m.clock.now, 3 * PitHz + 77);
}

// The key is never let go, so the second wait is answered by its own repeat.
TEST(WaitKey, WithoutAHostTimeStillRunsToTheNextRepeat) {
  Machine m;
  KeyDown(m, KeyA, 0);
  EXPECT_EQ(WaitKey(m), KeyA);
  EXPECT_EQ(WaitKey(m), KeyA);  // the first repeat of the key still held
  EXPECT_EQ(m.clock.now, TypematicDelayCycles);
}

// Characters are upper-cased before they are looked up, but the set is not: with "yQ", 'y' becomes
// 'Y' and finds no match, then 'q' becomes 'Q' and does. Keys without a character are passed over
// even when the set is empty.
TEST(WaitAllowedKey, SkipsKeysOutsideTheSet) {
  struct Case {
    const char* name;
    std::string allowed;
    std::vector<Key> keys;  // typed one every 10000 cycles
    std::string result;
    size_t keysTaken;
  } const cases[] = {
      {"y answers YyNn", "YyNn", {KeyY}, "Y", 1},
      {"q and arrows are ignored", "YyNn", {KeyQ, ArrowUp, KeypadUp, {0, 59}, KeyY}, "Y", 5},
      {"n upper-cased", "YyNn", {{'n', 49}}, "N", 1},
      {"capital typed", "YyNn", {{'Y', 21}}, "Y", 1},
      {"lower case in the set never matches", "yQ", {KeyY, KeyQ}, "Q", 2},
      {"an empty set takes any character", "", {ArrowDown, KeySeven}, "7", 2},
      {"exact comparison", "?", {{'/', 53}, {'?', 53}}, "?", 2},
  };
  for (const Case& c : cases) {
    Machine m;
    std::vector<std::pair<uint64_t, Key>> typed;
    for (size_t i = 0; i < c.keys.size(); ++i) typed.push_back({10000 * (i + 1), c.keys[i]});
    typed.push_back({10000 * (c.keys.size() + 1), KeyA});  // must be left waiting
    ScriptHost host(Typed(typed));
    m.host = &host;
    std::string result = "x";
    WaitAllowedKey(m, c.allowed, result);
    EXPECT_EQ(result, c.result) << c.name;
    // Keys come 10000 cycles apart, so the clock counts those taken: five keys end the wait at
    // 50000. Taking the extra one would show as a further 10000.
    EXPECT_EQ(m.clock.now, 10000 * c.keysTaken) << c.name;
  }
}

// A longer string keeps its tail, and an empty one grows to hold the answer.
TEST(WaitAllowedKey, WritesOnlyTheFirstCharacter) {
  Machine m;
  KeyDown(m, KeyY, 0);
  std::string longer = "abc";
  WaitAllowedKey(m, "Y", longer);
  EXPECT_EQ(longer, "Ybc");
  KeyDown(m, KeyQ, 0);
  std::string empty;
  WaitAllowedKey(m, "", empty);
  EXPECT_EQ(empty, "Q");
}

// Both early keys are released before the flush, so neither can repeat and answer in place of the
// new one. ReadAnyKey takes just the key at 50000 and leaves the next for WaitKey.
TEST(ReadAnyKey, AfterFlushOnlyANewKeyAnswers) {
  Machine m;
  KeyDown(m, KeyA, 0);
  KeyUp(m, KeyA.scan, 0);
  KeyDown(m, KeyQ, 0);
  KeyUp(m, KeyQ.scan, 0);
  ScriptHost host(Typed({{50000, KeyY}, {90000, KeySeven}}));
  m.host = &host;
  FlushKeys(m);
  EXPECT_EQ(m.clock.now, 0u);  // flushing never waits
  ReadAnyKey(m);
  EXPECT_EQ(m.clock.now, 50000u);
  EXPECT_EQ(WaitKey(m), KeySeven);
}

// The signs in the second case are the ASCII neighbours of the letter ranges, which catch a bound
// that is off by one. The last case gives its length because it holds a zero byte, and its bytes
// above 127 must stay as they are.
TEST(UpperCase, ChangesOnlyLowerCaseLetters) {
  struct Case {
    std::string text, upper;
  } const cases[] = {
      {"abc xyz", "ABC XYZ"},
      {"aZ{`@[", "AZ{`@["},
      {"", ""},
      {"h1q2", "H1Q2"},
      {std::string("\xe0\xe1z\0a", 5), std::string("\xe0\xe1Z\0A", 5)},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    UpperCase(text);
    EXPECT_EQ(text, c.upper) << c.text;
  }
}

}  // namespace

// The host sees what a wait asks for while it waits, and nothing once the key is taken.
TEST(KeyQuestion, EachWaitTellsTheHostWhatAnswersIt) {
  struct AskedHost : ScriptHost {
    using ScriptHost::ScriptHost;
    uint64_t RunUntil(Machine& m, uint64_t until) override {
      // Noted before the key is delivered, while the wait is still open.
      seen.push_back({m.keyboard.asking, m.keyboard.allowed});
      return ScriptHost::RunUntil(m, until);
    }
    std::vector<std::pair<KeyQuestion, std::string>> seen;
  };
  struct Case {
    const char* name;
    std::function<void(Machine&)> wait;
    KeyQuestion asking;
    std::string allowed;
  } const cases[] = {
      {"any key", [](Machine& m) { ReadAnyKey(m); }, KeyQuestion::GoOn, ""},
      {"a choice",
       [](Machine& m) {
         std::string answer(1, ' ');
         WaitAllowedKey(m, "YyNn", answer);
       },
       KeyQuestion::Choice, "YyNn"},
      {"typing", [](Machine& m) { WaitKey(m); }, KeyQuestion::Typing, ""},
  };
  for (const Case& c : cases) {
    Machine m;
    // One 'y' satisfies all three waits, as the choice accepts it too.
    AskedHost host(Typed({{20000, KeyY}}));
    m.host = &host;
    c.wait(m);
    // Without a call to the host the loop below would check nothing and pass.
    ASSERT_FALSE(host.seen.empty()) << c.name;
    for (const auto& [asking, allowed] : host.seen) {
      EXPECT_EQ(asking, c.asking) << c.name;
      EXPECT_EQ(allowed, c.allowed) << c.name;
    }
    EXPECT_EQ(m.keyboard.asking, KeyQuestion::Nothing) << c.name;
    EXPECT_TRUE(m.keyboard.allowed.empty()) << c.name;
    // Polling in play asks nothing.
    PollKey(m);
    EXPECT_EQ(m.keyboard.asking, KeyQuestion::Nothing) << c.name;
  }
}
