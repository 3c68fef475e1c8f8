/*
 * Turns a 640 x 200 picture of colour numbers into 32-bit output pixels, one rectangle at a time.
 * Configure works out, for each output column and row, which two picture columns or rows it blends
 * and how strongly; Affected and Render then only read those tables. Affected maps a changed
 * picture area to the output area that Render has to draw again. Render blends across columns into
 * two line buffers, then between those lines. The buffers are members, so Render calls on one
 * scaler must not overlap.
 */
#include "host/picture/scaler.h"

#include <algorithm>

namespace {

constexpr struct {
  ScaleMode mode;
  const char* name;
  ScaleMode next;
} ScaleModes[] = {
    {ScaleMode::Sharp, "sharp", ScaleMode::Whole},
    {ScaleMode::Whole, "whole", ScaleMode::Nearest},
    {ScaleMode::Nearest, "nearest", ScaleMode::Sharp},
};

// (1 - w/256) a + (w/256) b on each 8-bit channel of a 32-bit pixel.
uint32_t Mix(uint32_t a, uint32_t b, uint32_t weight) {
  if (weight == 0 || a == b) return a;
  // The weights add up to 256, so a blend keeps its brightness: 200 and 100 at weight 64 give (200
  // * 192 + 100 * 64) / 256 = 175.
  const uint32_t keep = 256 - weight;
  const uint32_t evenA = a & 0x00FF00FFu, oddA = (a >> 8) & 0x00FF00FFu;
  const uint32_t evenB = b & 0x00FF00FFu, oddB = (b >> 8) & 0x00FF00FFu;
  // Each channel stays below 256 * 256, so the neighbours in the word never mix.
  const uint32_t even = ((evenA * keep + evenB * weight) >> 8) & 0x00FF00FFu;
  const uint32_t odd = ((oddA * keep + oddB * weight) >> 8) & 0x00FF00FFu;
  return even | (odd << 8);
}

}  // namespace

const char* ScaleModeName(ScaleMode mode) {
  for (const auto& m : ScaleModes)
    if (m.mode == mode) return m.name;
  return "sharp";
}

std::optional<ScaleMode> ScaleModeNamed(std::string_view name) {
  for (const auto& m : ScaleModes)
    if (name == m.name) return m.mode;
  return std::nullopt;
}

ScaleMode NextScaleMode(ScaleMode mode) {
  for (const auto& m : ScaleModes)
    if (m.mode == mode) return m.next;
  return ScaleMode::Sharp;
}

std::vector<PictureScaler::Tap> PictureScaler::Taps(int outSize, int pictureSize, int factor,
                                                    bool smooth) {
  const int64_t sharp = int64_t{pictureSize} * factor;
  std::vector<Tap> taps(static_cast<size_t>(std::max(outSize, 0)));
  for (int i = 0; i < outSize; ++i) {
    if (!smooth) {
      // The picture pixel under the output pixel's centre: (i + 1/2) picture / out.
      const int64_t under = (2 * int64_t{i} + 1) * pictureSize / (2 * int64_t{outSize});
      const int p = static_cast<int>(std::clamp<int64_t>(under, 0, pictureSize - 1));
      taps[static_cast<size_t>(i)] = {p, p, 0};
      continue;
    }
    // Linear sampling at the output pixel's centre: u = (i + 1/2) sharp / out - 1/2.
    const int64_t num = (2 * int64_t{i} + 1) * sharp - outSize;
    const int64_t den = 2 * int64_t{outSize};
    // Division rounded down, since C++ rounds towards zero and num is negative at the first pixel
    // when the sharp picture is smaller than the output. That keeps frac in 0..den - 1 and the
    // weight at most 255.
    const int64_t whole = num >= 0 ? num / den : -((-num + den - 1) / den);
    const int64_t frac = num - whole * den;
    Tap& t = taps[static_cast<size_t>(i)];
    // Example: 200 picture rows, factor 5, into 960: output row 4 has num 8040 and den 1920, so
    // whole 4 and frac 360. Sharp rows 4 and 5 belong to picture rows 0 and 1, and the weight is
    // 360 * 256 / 1920 = 48.
    t.a = static_cast<int>(std::clamp<int64_t>(whole, 0, sharp - 1) / factor);
    t.b = static_cast<int>(std::clamp<int64_t>(whole + 1, 0, sharp - 1) / factor);
    t.weight = t.a == t.b ? 0 : static_cast<uint32_t>(frac * 256 / den);
  }
  return taps;
}

void PictureScaler::Configure(const PresentLayout& layout) {
  layout_ = layout;
  // Taps divides by the factor, so it has to be at least 1.
  layout_.scaleX = std::max(layout.scaleX, 1);
  layout_.scaleY = std::max(layout.scaleY, 1);
  columns_ = Taps(layout_.w, ScreenWidth, layout_.scaleX, layout_.smooth);
  rows_ = Taps(layout_.h, ScreenHeight, layout_.scaleY, layout_.smooth);
  lineA_.assign(columns_.size(), 0);
  lineB_.assign(columns_.size(), 0);
}

Span2D PictureScaler::Affected(const Span2D& picture) const {
  if (picture.empty()) return {};
  // The taps only grow along the output, so each range is one run.
  const auto range = [](const std::vector<Tap>& taps, int from, int to) {
    // In the example in Taps, a change of picture row 1 gives output rows 4 up to but not
    // including 10: the first whose b reaches 1, and the first whose a reaches 2.
    const auto first =
        std::partition_point(taps.begin(), taps.end(), [&](const Tap& t) { return t.b < from; });
    const auto last =
        std::partition_point(first, taps.end(), [&](const Tap& t) { return t.a < to; });
    return std::pair{static_cast<int>(first - taps.begin()), static_cast<int>(last - taps.begin())};
  };
  const auto [x0, x1] = range(columns_, picture.x0, picture.x1);
  const auto [y0, y1] = range(rows_, picture.y0, picture.y1);
  return {x0, y0, x1, y1};
}

void PictureScaler::Blend(const Frame& frame, const std::array<uint32_t, 16>& colours, int row,
                          int from, int to, std::vector<uint32_t>& line) const {
  const uint8_t* picture = frame.data() + row * ScreenWidth;
  for (int x = from; x < to; ++x) {
    const Tap& t = columns_[static_cast<size_t>(x)];
    line[static_cast<size_t>(x)] =
        Mix(colours[picture[t.a] & 15], colours[picture[t.b] & 15], t.weight);
  }
}

void PictureScaler::Render(const Frame& frame, const std::array<uint32_t, 16>& colours,
                           const Span2D& area, uint32_t* out, int pitch) {
  // Before Configure the tables are empty, so this clips every area to nothing.
  const Span2D a{std::max(area.x0, 0), std::max(area.y0, 0),
                 std::min(area.x1, static_cast<int>(columns_.size())),
                 std::min(area.y1, static_cast<int>(rows_.size()))};
  if (a.empty()) return;
  // Neighbouring output rows mostly blend the same picture rows: keep the last two.
  int rowInA = -1, rowInB = -1;
  for (int y = a.y0; y < a.y1; ++y) {
    const Tap& t = rows_[static_cast<size_t>(y)];
    if (rowInA != t.a) {
      // Going down, the lower row of one blend becomes the upper row of a later one, so a swap
      // saves blending it again.
      if (rowInB == t.a) {
        std::swap(lineA_, lineB_);
        std::swap(rowInA, rowInB);
      } else {
        Blend(frame, colours, t.a, a.x0, a.x1, lineA_);
        rowInA = t.a;
      }
    }
    uint32_t* dst = out + static_cast<ptrdiff_t>(y) * pitch;
    if (t.weight == 0) {
      std::copy(lineA_.begin() + a.x0, lineA_.begin() + a.x1, dst + a.x0);
      continue;
    }
    if (rowInB != t.b) {
      Blend(frame, colours, t.b, a.x0, a.x1, lineB_);
      rowInB = t.b;
    }
    for (int x = a.x0; x < a.x1; ++x)
      dst[x] = Mix(lineA_[static_cast<size_t>(x)], lineB_[static_cast<size_t>(x)], t.weight);
  }
}
