// The window's scaling: sharp where the factors are whole, and a redraw of only the pixels a
// change touches leaves the same window as drawing it all.
#include "host/picture/scaler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "host/picture/layout.h"
#include "pc/palette.h"

namespace {

using Frame = PictureScaler::Frame;

// The sixteen entries carry 0xFF in their top byte, so the tests can compare whole 32-bit words
// with what Render writes.
std::array<uint32_t, 16> Colours() {
  std::array<uint32_t, 16> c{};
  for (int i = 0; i < 16; ++i) c[i] = 0xFF000000u | EgaPalette[i];
  return c;
}

// Rows lie one after another with no padding, layout.w pixels each; at() checks no bounds, so
// callers keep x and y inside the layout.
struct Output {
  PresentLayout layout;
  std::vector<uint32_t> pixels;
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * layout.w + x]; }
};

// The scaler must be configured first: the buffer, the rectangle and the row stride are all taken
// from its layout.
Output RenderAll(PictureScaler& s, const Frame& frame) {
  Output o{s.layout(), std::vector<uint32_t>(static_cast<size_t>(s.layout().w) * s.layout().h)};
  s.Render(frame, Colours(), {0, 0, o.layout.w, o.layout.h}, o.pixels.data(), o.layout.w);
  return o;
}

// Equal but for the rounding of a blend, channel by channel.
bool Close(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 32; shift += 8) {
    // Both bytes become signed ints before the subtraction, as an unsigned difference below zero
    // would wrap and look huge. A channel may be off by 2 either way.
    const int d = static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF);
    if (d < -2 || d > 2) return false;
  }
  return true;
}

// Window sizes and the layouts the window would use for them.
const std::pair<int, int> WindowSizes[] = {
    {640, 480}, {1280, 960}, {1920, 1080}, {800, 600}, {3840, 2160}, {700, 300},
};

// The same seed gives the same picture on each run. The multiplication wraps at 32 bits, and the
// top four bits of the seed give a colour from 0 to 15, which fits the palette.
std::unique_ptr<Frame> Noise(uint32_t seed) {
  auto f = std::make_unique<Frame>();
  for (uint8_t& p : *f) {
    seed = seed * 1664525u + 1013904223u;
    p = static_cast<uint8_t>(seed >> 28);
  }
  return f;
}

TEST(PictureScaler, OneColourFillsTheWholeRectangle) {
  for (const auto& [w, h] : WindowSizes) {
    PictureScaler s;
    s.Configure(LayoutFor(w, h, 1 << 15));
    auto frame = std::make_unique<Frame>();
    frame->fill(9);
    const Output o = RenderAll(s, *frame);
    const uint32_t want = Colours()[9];
    size_t wrong = 0;
    // Wrong pixels are counted and checked once, so a bad window size gives one failure instead of
    // one per pixel.
    for (uint32_t p : o.pixels) wrong += p != want;
    EXPECT_EQ(wrong, 0u) << w << "x" << h;
  }
}

TEST(PictureScaler, APictureTurnedHalfRoundGivesTheWindowTurnedHalfRound) {
  // Sampling at pixel centres: nothing shifts towards one side.
  const auto noise = Noise(3);
  auto frame = std::make_unique<Frame>();
  // Taking the smaller of a pixel and its opposite makes the picture equal to itself turned half
  // round: entries i and last - i get the same value.
  for (int i = 0; i < ScreenWidth * ScreenHeight; ++i)
    (*frame)[i] = std::min((*noise)[i], (*noise)[ScreenWidth * ScreenHeight - 1 - i]);
  for (const auto& [w, h] : WindowSizes) {
    PictureScaler s;
    s.Configure(LayoutFor(w, h, 1 << 15));
    const Output o = RenderAll(s, *frame);
    size_t differ = 0;
    for (size_t i = 0; i < o.pixels.size(); ++i)
      differ += !Close(o.pixels[i], o.pixels[o.pixels.size() - 1 - i]);
    EXPECT_EQ(differ, 0u) << w << "x" << h;
  }
}

// At 1280x960 picture column 320 starts at output column 640. Five rows per picture row would make
// 1000, so each gets 4.8, and picture row 100 starts at 100 * 4.8 = 480.
TEST(PictureScaler, EdgesStaySharpAlongWholeFactorsAndBlendAtMostOneRowElsewhere) {
  PictureScaler s;
  s.Configure(LayoutFor(1280, 960, 1 << 15));  // exactly 2 across; 5 down, shrunk to 960 rows
  ASSERT_EQ(s.layout().w, 1280);
  ASSERT_EQ(s.layout().scaleX, 2);
  auto frame = std::make_unique<Frame>();
  for (int y = 0; y < ScreenHeight; ++y)
    for (int x = 0; x < ScreenWidth; ++x)
      (*frame)[y * ScreenWidth + x] = x < 320 ? (y < 100 ? 1 : 4) : 14;
  const Output o = RenderAll(s, *frame);
  const auto c = Colours();
  for (int y = 0; y < o.layout.h; y += 7) {
    EXPECT_EQ(o.at(640, y), c[14]) << "row " << y;
    if (o.at(639, y) != c[1] && o.at(639, y) != c[4]) ADD_FAILURE() << "blended at row " << y;
  }
  int blended = 0;
  for (int y = 0; y < o.layout.h; ++y) blended += o.at(100, y) != c[1] && o.at(100, y) != c[4];
  EXPECT_LE(blended, 1);
  EXPECT_EQ(o.at(100, 0), c[1]);
  EXPECT_EQ(o.at(100, o.layout.h - 1), c[4]);
}

// The window is drawn from the old picture, then only the rectangle from Affected is drawn from
// the new one. If Affected left out a pixel whose blend reaches into the change, the comparison
// with a full drawing would find it stale.
TEST(PictureScaler, RedrawingTheAffectedPixelsEqualsRedrawingAll) {
  const struct Change {
    const char* what;
    Span2D area;
  } changes[] = {
      {"the level clock", {500, 1, 572, 9}},
      {"the top-left pixel", {0, 0, 1, 1}},
      {"the bottom-right pixel", {639, 199, 640, 200}},
      {"a cell", {194, 80, 224, 94}},
      {"a pixel inside", {321, 99, 322, 100}},
  };
  const auto before = Noise(1);
  for (const auto& [w, h] : WindowSizes) {
    for (const Change& c : changes) {
      const std::string name = std::to_string(w) + "x" + std::to_string(h) + ", " + c.what;
      auto after = std::make_unique<Frame>(*before);
      // A second seed gives the change its own noise; adding 1 and masking with 15 keeps the
      // colours within the palette.
      const auto noise = Noise(2);
      for (int y = c.area.y0; y < c.area.y1; ++y)
        for (int x = c.area.x0; x < c.area.x1; ++x)
          (*after)[y * ScreenWidth + x] =
              static_cast<uint8_t>(((*noise)[y * ScreenWidth + x] + 1) & 15);

      PictureScaler s;
      s.Configure(LayoutFor(w, h, 1 << 15));
      Output window = RenderAll(s, *before);
      const Span2D out = s.Affected(c.area);
      s.Render(*after, Colours(), out, window.pixels.data(), window.layout.w);
      const Output whole = RenderAll(s, *after);
      size_t differ = 0;
      for (size_t i = 0; i < whole.pixels.size(); ++i)
        differ += whole.pixels[i] != window.pixels[i];
      EXPECT_EQ(differ, 0u) << name;
      // Only around the change: at most the change blown up and a blended pixel each side.
      const int wideAtMost = (c.area.x1 - c.area.x0) * w / ScreenWidth + 2 * s.layout().scaleX + 2;
      // For the level clock at 1280x960 the change is 72 wide, so the limit is 72 * 1280 / 640 + 2
      // * 2 + 2 = 150 columns.
      EXPECT_LE(out.x1 - out.x0, wideAtMost) << name;
      EXPECT_LE(out.y1 - out.y0, (c.area.y1 - c.area.y0) * s.layout().scaleY + 2) << name;
      EXPECT_FALSE(out.empty()) << name;
    }
  }
}

// Whole factors and nearest sampling show only the picture's own colours, each output pixel the
// picture pixel under its centre; sharp scaling blends where a factor is not whole.
TEST(PictureScaler, WholeAndNearestSampleWhereSharpBlends) {
  auto frame = std::make_unique<PictureScaler::Frame>();
  // Neighbours differ by 1 across and 3 down, modulo 16, so sampling one pixel off in either
  // direction shows as a wrong colour.
  for (int y = 0; y < ScreenHeight; ++y)
    for (int x = 0; x < ScreenWidth; ++x) (*frame)[y * ScreenWidth + x] = (x + 3 * y) % 16;
  std::array<uint32_t, 16> colours{};
  for (int c = 0; c < 16; ++c) colours[c] = EgaPalette[c];
  const struct Case {
    ScaleMode mode;
    int outW, outH;
    bool blends;
  } cases[] = {
      {ScaleMode::Sharp, 1280, 960, true},
      {ScaleMode::Whole, 1280, 960, false},
      {ScaleMode::Nearest, 1280, 960, false},
      {ScaleMode::Nearest, 1000, 700, false},
  };
  for (const Case& c : cases) {
    PictureScaler scaler;
    scaler.Configure(LayoutFor(c.outW, c.outH, 1 << 15, c.mode));
    const PresentLayout& l = scaler.layout();
    // Buffer and stride follow the layout, not the window size in the case.
    std::vector<uint32_t> out(static_cast<size_t>(l.w) * l.h);
    scaler.Render(*frame, colours, {0, 0, l.w, l.h}, out.data(), l.w);
    int blended = 0, misplaced = 0;
    for (int y = 0; y < l.h; ++y) {
      for (int x = 0; x < l.w; ++x) {
        const uint32_t got = out[static_cast<size_t>(y) * l.w + x];
        // This is the picture column under the centre of output column x, in whole numbers. With
        // l.w = 1280, x = 1 gives 3 * 640 / 2560 = 0 and x = 2 gives 5 * 640 / 2560 = 1.
        const int px = (2 * x + 1) * ScreenWidth / (2 * l.w);
        const int py = (2 * y + 1) * ScreenHeight / (2 * l.h);
        // A blend that happens to equal a palette colour is not counted, which is enough here
        // because only zero or more than zero matters.
        blended += std::find(colours.begin(), colours.end(), got) == colours.end();
        misplaced += got != colours[(*frame)[py * ScreenWidth + px]];
      }
    }
    const std::string name = std::string(ScaleModeName(c.mode)) + " " + std::to_string(c.outW);
    EXPECT_EQ(blended > 0, c.blends) << name;
    // Sharp mode is left out, since a blended pixel has no single picture pixel to match.
    if (!c.blends) {
      EXPECT_EQ(misplaced, 0) << name;
    }
  }
}

}  // namespace
