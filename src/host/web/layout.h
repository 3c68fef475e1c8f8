#pragma once
#include <vector>

#include "host/sdl/scaler.h"

// The layout of the picture on a canvas of w x h device pixels, which the page keeps at 4:3:
// the largest 4:3 rectangle, centred, and whole factors at least its size, so that the linear
// step after the sharp one only ever shrinks a little (as the window does).
PresentLayout CanvasLayout(int w, int h);
// The canvas sizes the program draws on, whatever the page says.
constexpr int kLargestCanvas = 8192;

// Where two pictures differ, in picture pixels: runs of nearby changed rows.
std::vector<Span2D> ChangedAreas(const PictureScaler::Frame& was, const PictureScaler::Frame& now);
