// Play time: the waits for a key, each one moment.
#include "host/session/play_clock.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  uint64_t at, play;
};

void ExpectPlay(const PlayClock& clock, std::initializer_list<Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(clock.PlayAt(c.at), c.play) << "at " << c.at;
}

TEST(PlayClock, WaitsCountAsOneMomentWhateverIsForgottenOrCut) {
  PlayClock clock;
  clock.Waited(10, 20);
  clock.Waited(20, 25);  // the same wait, in two steps
  clock.Waited(15, 22);  // a replay noting it again
  clock.Waited(40, 50);
  ExpectPlay(clock, {{5, 5}, {10, 10}, {15, 10}, {25, 10}, {30, 15}, {45, 25}, {60, 35}});
  // A wait's play moment is entered at its start.
  for (const Case& c : {Case{5, 5}, Case{10, 10}, Case{26, 11}, Case{40, 25}, Case{51, 26}})
    EXPECT_EQ(clock.MomentAt(c.play), c.at) << "play " << c.play;
  EXPECT_EQ(clock.Back(30, 5), 10u);  // over the wait at once
  EXPECT_EQ(clock.Back(22, 1), 9u);   // from inside it
  EXPECT_EQ(clock.Back(60, 100), 0u);

  clock.Cut(45);
  ExpectPlay(clock, {{45, 25}, {60, 40}});
  clock.Forget(30);
  ExpectPlay(clock, {{30, 15}, {45, 25}, {60, 40}});
  EXPECT_EQ(clock.MomentAt(25), 40u);
  clock.Clear();
  ExpectPlay(clock, {{60, 60}});
}

}  // namespace
