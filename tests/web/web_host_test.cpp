// The web host's plain pieces, without a browser: the canvas's layout, the parts of the
// picture sent to the page, and where tones land on the sample line.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/sdl/presenter.h"
#include "host/web/layout.h"
#include "host/web/tone_placer.h"
#include "platform/clock.h"

namespace {

std::string Show(const PresentLayout& l) {
  return std::to_string(l.x) + "," + std::to_string(l.y) + " " + std::to_string(l.w) + "x" +
         std::to_string(l.h) + " *" + std::to_string(l.scaleX) + "," + std::to_string(l.scaleY);
}

TEST(CanvasLayout, TheLargestFourByThreeCentredWithWholeFactorsAtLeastItsSize) {
  const struct {
    int w, h;
    const char* want;
  } cases[] = {
      {1280, 960, "0,0 1280x960 *2,5"},
      {640, 480, "0,0 640x480 *1,3"},
      {1600, 960, "160,0 1280x960 *2,5"},   // wider: bars left and right
      {1280, 1200, "0,120 1280x960 *2,5"},  // taller: bars above and below
      {1230, 923, "0,0 1230x923 *2,5"},     // a canvas rounded from CSS pixels
      {641, 200, "187,0 267x200 *1,1"},
      {2880, 2160, "0,0 2880x2160 *5,11"},
      {1, 1, "0,0 1x1 *1,1"},
      {0, -5, "0,0 1x1 *1,1"},                      // nonsense from the page
      {100000, 100000, "0,1024 8192x6144 *13,31"},  // bounded
  };
  for (const auto& c : cases) EXPECT_EQ(Show(CanvasLayout(c.w, c.h)), c.want) << c.w << "x" << c.h;
}

// The page shows the picture as the window's sharp scaling does at the same size.
TEST(CanvasLayout, LaysOutAsTheWindowDoes) {
  for (int w : {320, 641, 800, 1024, 1366, 1920, 2560, 3840})
    for (int h : {200, 480, 599, 768, 1080, 1440, 2160}) {
      const PresentLayout window = LayoutFor(w, h, 1 << 15, ScaleMode::Sharp);
      EXPECT_EQ(Show(CanvasLayout(w, h)), Show(window)) << w << "x" << h;
    }
}

TEST(ChangedAreas, NearbyRowsGoTogetherAndOnlyTheirChangedColumns) {
  auto was = std::make_unique<PictureScaler::Frame>();
  auto now = std::make_unique<PictureScaler::Frame>();
  EXPECT_TRUE(ChangedAreas(*was, *now).empty()) << "nothing changed";

  (*now)[10 * ScreenWidth + 100] = 4;  // row 10, columns 100..120
  (*now)[10 * ScreenWidth + 120] = 4;
  (*now)[15 * ScreenWidth + 5] = 1;    // within eight rows: the same area
  (*now)[40 * ScreenWidth + 639] = 2;  // far below: an area of its own
  (*now)[199 * ScreenWidth + 0] = 3;
  const std::vector<Span2D> areas = ChangedAreas(*was, *now);
  ASSERT_EQ(areas.size(), 3u);
  const Span2D want[] = {{5, 10, 121, 16}, {639, 40, 640, 41}, {0, 199, 1, 200}};
  for (size_t i = 0; i < areas.size(); ++i) {
    EXPECT_EQ(areas[i].x0, want[i].x0) << i;
    EXPECT_EQ(areas[i].y0, want[i].y0) << i;
    EXPECT_EQ(areas[i].x1, want[i].x1) << i;
    EXPECT_EQ(areas[i].y1, want[i].y1) << i;
  }
}

constexpr int kRate = 48000;
constexpr uint64_t kTick = CyclesPerTick;

constexpr uint64_t kSecond = PitHz;  // a whole second of cycles is a whole number of samples

TEST(TonePlacer, EmulatedTimesLandOnTheSampleLine) {
  TonePlacer placer(kRate);
  placer.Rebase(10 * kSecond, 1000);
  const SynthTone a = placer.Place({11 * kSecond, 13 * kSecond, 440}, 0);
  EXPECT_EQ(a.startSample, 1000 + kRate);
  EXPECT_EQ(a.endSample - a.startSample, 2 * kRate);
  EXPECT_EQ(a.freqHz, 440);
  // A segment that began before the base is placed before it too.
  TonePlacer early(kRate);
  early.Rebase(2 * kSecond, 2 * kRate);
  EXPECT_EQ(early.Place({kSecond, 2 * kSecond, 100}, 0).startSample, kRate);
}

TEST(TonePlacer, LateStartsKeepTheirLengthAndPushTheNextOnes) {
  TonePlacer placer(kRate);
  placer.Rebase(0, 0);
  // Rendered up to sample 10000 already: the first tone starts there, as long as it was.
  const SynthTone first = placer.Place({0, 2 * kTick, 200}, 10000);
  EXPECT_EQ(first.startSample, 10000);
  EXPECT_EQ(first.endSample - first.startSample, placer.SampleAt(2 * kTick));
  // The next one was due during the first: it follows it, never overlapping.
  const SynthTone second = placer.Place({kTick, 3 * kTick, 300}, 0);
  EXPECT_EQ(second.startSample, first.endSample);
  EXPECT_EQ(second.endSample - second.startSample,
            placer.SampleAt(3 * kTick) - placer.SampleAt(kTick));
  EXPECT_EQ(placer.LastEnd(), second.endSample);
  // A silence has a length too, and a segment of no length stays one.
  const SynthTone none = placer.Place({5 * kTick, 5 * kTick, 0}, 0);
  EXPECT_EQ(none.endSample, none.startSample);
}

}  // namespace
