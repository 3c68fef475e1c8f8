// What the window's scaling costs: a whole new picture (a page switch, the level map) and the
// level clock's few characters, at common window sizes.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "host/picture/layout.h"
#include "host/picture/scaler.h"
#include "pc/palette.h"

namespace {

// Times Render alone: the layout, the test frame, the palette and the affected area are all
// prepared before the loop.
void Scale(benchmark::State& state, const Span2D& picture) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  PictureScaler scaler;
  scaler.Configure(LayoutFor(w, h, 1 << 15));
  auto frame = std::make_unique<PictureScaler::Frame>();
  // Integer division makes runs of 91 or 92 pixels of one colour, and each 640-pixel row starts 7
  // colours further on.
  for (size_t i = 0; i < frame->size(); ++i) (*frame)[i] = static_cast<uint8_t>(i * 7 / 640 % 16);
  std::array<uint32_t, 16> colours{};
  for (int c = 0; c < 16; ++c) colours[c] = EgaPalette[c];
  const PresentLayout& l = scaler.layout();
  // Sized for the whole layout even when only a small area is rendered, since rows are l.w pixels
  // apart.
  std::vector<uint32_t> out(static_cast<size_t>(l.w) * l.h);
  const Span2D area = scaler.Affected(picture);
  for (auto _ : state) {
    scaler.Render(*frame, colours, area, out.data(), l.w);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["pixels"] = static_cast<double>(area.x1 - area.x0) * (area.y1 - area.y0);
}

void BM_WholePicture(benchmark::State& state) { Scale(state, {0, 0, ScreenWidth, ScreenHeight}); }
// The end coordinates are exclusive, so this is 72 by 8 picture pixels.
void BM_LevelClock(benchmark::State& state) { Scale(state, {500, 1, 572, 9}); }

BENCHMARK(BM_WholePicture)->Args({640, 480})->Args({1280, 960})->Args({2880, 2160});
BENCHMARK(BM_LevelClock)->Args({640, 480})->Args({1280, 960})->Args({2880, 2160});

}  // namespace
