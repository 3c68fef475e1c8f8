/*
 * Times three operations singly: probing a cell, stamping a sprite and loading a picture file.
 * Each benchmark builds its own Bench before its timed loop, so the setup stays out of the
 * figures. Bench has to paint the main page first, because the sprite is then captured from those
 * pixels.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "board/cells.h"
#include "board/geometry.h"
#include "board/sprites.h"
#include "pc/display.h"
#include "pc/machine.h"
#include "runtime/graphics.h"
#include "runtime/picture.h"
#include "state/game.h"

namespace {

// A screen full of detail and a cell Sprite captured from it.
struct Bench {
  Bench() {
    GraphicsScreen(m);
    for (int y = 0; y < ScreenHeight; ++y)
      for (int x = 0; x < ScreenWidth; ++x) SetPixel(m.display, PageMain, x, y, (x * 5 + y) & 15);
    game.sprites[SpriteMan].assign(201, 0);
    CaptureImage(m, 153, 78, 182, 91, game.sprites[SpriteMan], 0);
  }
  // Must stay declared before game, which is constructed from it.
  Machine m;
  Game game{m};
};

void BM_ProbeCell(benchmark::State& state) {
  Bench b;
  int col = 1, row = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ProbeCell(b.game, col, row));
    // Walks the board row by row, columns and rows counting from 1, and returns to the first cell
    // after the last.
    if (++col > BoardColumns) {
      col = 1;
      row = row % BoardRows + 1;
    }
  }
}
BENCHMARK(BM_ProbeCell);

void BM_StampCell(benchmark::State& state) {
  Bench b;
  const PutMode mode = state.range(0) ? PutMode::Xor : PutMode::Copy;
  int col = 1;
  for (auto _ : state) {
    StampCell(b.game, SpriteMan, col, 5, mode);  // every column: all eight alignments
    col = col % BoardColumns + 1;
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_StampCell)->ArgName("xor")->Arg(0)->Arg(1);

void BM_LoadPicture(benchmark::State& state) {
  const std::string path = DELVORIX_BUILD_DIR "/DELVORIX.OVL";
  if (!FileExists(path)) {
    state.SkipWithError("DELVORIX.OVL has not been built");
    return;
  }
  Bench b;
  for (auto _ : state) {
    benchmark::DoNotOptimize(LoadPicture(b.m, path, 0, 0));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_LoadPicture)->Unit(benchmark::kMicrosecond);

}  // namespace
