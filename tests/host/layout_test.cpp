// Where the picture goes in an output and which parts of it a change sends, for every host.
#include "host/picture/layout.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <memory>
#include <string>
#include <vector>

namespace {

std::string Show(const PresentLayout& l) {
  return std::to_string(l.x) + "," + std::to_string(l.y) + " " + std::to_string(l.w) + "x" +
         std::to_string(l.h) + " *" + std::to_string(l.scaleX) + "," + std::to_string(l.scaleY);
}

TEST(LayoutFor, LargestCentred4By3WithWholeFactorsAtLeastItsSize) {
  const struct Case {
    int outW, outH, maxTexture;
    PresentLayout want;
  } cases[] = {
      {640, 480, 8192, {0, 0, 640, 480, 1, 3}},
      {1280, 960, 8192, {0, 0, 1280, 960, 2, 5}},
      {1920, 1080, 8192, {240, 0, 1440, 1080, 3, 6}},  // bars left and right
      {800, 1000, 8192, {0, 200, 800, 600, 2, 3}},     // bars above and below
      {3840, 2160, 8192, {480, 0, 2880, 2160, 5, 11}},
      {3840, 2160, 2048, {480, 0, 2880, 2160, 3, 10}},  // the renderer's texture limit
      {1, 1, 8192, {0, 0, 1, 1, 1, 1}},
      {0, 0, 8192, {0, 0, 1, 1, 1, 1}},  // a minimised window
  };
  for (const Case& c : cases) {
    const PresentLayout l = LayoutFor(c.outW, c.outH, c.maxTexture);
    const std::string name = std::to_string(c.outW) + "x" + std::to_string(c.outH) + " max " +
                             std::to_string(c.maxTexture);
    EXPECT_EQ(l.x, c.want.x) << name;
    EXPECT_EQ(l.y, c.want.y) << name;
    EXPECT_EQ(l.w, c.want.w) << name;
    EXPECT_EQ(l.h, c.want.h) << name;
    EXPECT_EQ(l.scaleX, c.want.scaleX) << name;
    EXPECT_EQ(l.scaleY, c.want.scaleY) << name;
  }
}

TEST(LayoutFor, EachWayOfScalingPutsThePictureInItsRectangle) {
  using enum ScaleMode;
  const struct Case {
    ScaleMode mode;
    int outW, outH;
    PresentLayout want;  // the factors matter for sharp scaling only
  } cases[] = {
      {Sharp, 1920, 1080, {240, 0, 1440, 1080, 3, 6, true}},
      // The largest whole multiple of 640 x 480, unblended.
      {Whole, 640, 480, {0, 0, 640, 480, 1, 1, false}},
      {Whole, 1280, 960, {0, 0, 1280, 960, 2, 2, false}},
      {Whole, 1280, 1000, {0, 20, 1280, 960, 2, 2, false}},
      {Whole, 1920, 1080, {320, 60, 1280, 960, 2, 2, false}},
      {Whole, 1920, 1440, {0, 0, 1920, 1440, 3, 3, false}},
      {Whole, 2560, 1440, {320, 0, 1920, 1440, 3, 3, false}},
      {Whole, 3840, 2160, {640, 120, 2560, 1920, 4, 4, false}},
      {Whole, 1366, 768, {363, 144, 640, 480, 1, 1, false}},
      {Whole, 800, 300, {200, 0, 400, 300, 1, 1, false}},  // not even 640 x 480: as nearest
      {Nearest, 1280, 960, {0, 0, 1280, 960, 1, 1, false}},
      {Nearest, 1920, 1080, {240, 0, 1440, 1080, 1, 1, false}},
      {Nearest, 0, 0, {0, 0, 1, 1, 1, 1, false}},
  };
  for (const Case& c : cases) {
    const PresentLayout l = LayoutFor(c.outW, c.outH, 1 << 15, c.mode);
    const std::string name = std::string(ScaleModeName(c.mode)) + " " + std::to_string(c.outW) +
                             "x" + std::to_string(c.outH);
    EXPECT_EQ(l.x, c.want.x) << name;
    EXPECT_EQ(l.y, c.want.y) << name;
    EXPECT_EQ(l.w, c.want.w) << name;
    EXPECT_EQ(l.h, c.want.h) << name;
    EXPECT_EQ(l.smooth, c.want.smooth) << name;
    if (c.mode != Nearest) {
      EXPECT_EQ(l.scaleX, c.want.scaleX) << name;
      EXPECT_EQ(l.scaleY, c.want.scaleY) << name;
    }
  }
}

TEST(DefaultWindowSize, Largest640By480StepThatFits) {
  const struct Case {
    int usableW, usableH, wantW, wantH;
  } cases[] = {
      {1280, 976, 1280, 960},
      {1920, 1032, 1280, 960},
      {3840, 2112, 2560, 1920},
      {1279, 976, 640, 480},
      {640, 480, 640, 480},
      {600, 400, 533, 400},  // not even one step: the largest 4:3 that fits
  };
  for (const Case& c : cases) {
    const WindowSize s = DefaultWindowSize(c.usableW, c.usableH);
    EXPECT_EQ(s.w, c.wantW) << c.usableW << "x" << c.usableH;
    EXPECT_EQ(s.h, c.wantH) << c.usableW << "x" << c.usableH;
  }
}

// Every way of scaling keeps the picture at 4:3 (to the pixel; whole multiples exactly), as
// large as it may be, centred in the window, whatever the window's shape.
TEST(LayoutFor, FourByThreeInEveryWayOfScalingAtEverySize) {
  const struct Size {
    int w, h;
  } sizes[] = {{640, 480},  {800, 600},   {1280, 960},  {1280, 1024}, {1920, 1080}, {1366, 768},
               {2560, 1440}, {3840, 2160}, {1000, 500}, {700, 900},   {641, 481},   {320, 200}};
  for (const ScaleMode mode : {ScaleMode::Sharp, ScaleMode::Whole, ScaleMode::Nearest}) {
    for (const Size& out : sizes) {
      const PresentLayout l = LayoutFor(out.w, out.h, 1 << 15, mode);
      const std::string name = std::string(ScaleModeName(mode)) + " " + std::to_string(out.w) +
                               "x" + std::to_string(out.h);
      EXPECT_LE(l.x + l.w, out.w) << name;
      EXPECT_LE(l.y + l.h, out.h) << name;
      EXPECT_EQ(l.x, (out.w - l.w) / 2) << name;
      EXPECT_EQ(l.y, (out.h - l.h) / 2) << name;
      const int k = std::min(out.w / 640, out.h / 480);
      if (mode == ScaleMode::Whole && k >= 1) {
        EXPECT_EQ(l.w, 640 * k) << name;
        EXPECT_EQ(l.h, 480 * k) << name;
      } else {
        // Within a pixel of 4:3, and touching two sides of the window.
        EXPECT_LE(std::abs(l.w * 3 - l.h * 4), 4) << name << ": " << l.w << "x" << l.h;
        EXPECT_TRUE(l.w == out.w || l.h == out.h) << name << ": " << l.w << "x" << l.h;
      }
    }
  }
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

}  // namespace
