#pragma once
#include <vector>

#include "host/picture/scaler.h"

// No texture stands between the picture and an output: the factors are bounded only by sense.
constexpr int LargestSharpPicture = 1 << 15;

// Where the picture goes in an output of outW x outH, for each way of scaling (see ScaleMode);
// `maxTextureSize` bounds the sharp intermediate picture.
PresentLayout LayoutFor(int outW, int outH, int maxTextureSize, ScaleMode mode = ScaleMode::Sharp);

// The default window: the largest multiple of 640 x 480 that fits the usable desktop, or the
// largest 4:3 size that fits when not even 640 x 480 does.
struct WindowSize {
  int w = 640, h = 480;
};
WindowSize DefaultWindowSize(int usableW, int usableH);

// The layout of the picture on a page's canvas of w x h device pixels, which the page keeps
// at 4:3: the sharp scaling of a window of that size.
PresentLayout CanvasLayout(int w, int h);
// The canvas sizes the program draws on, whatever the page says.
constexpr int LargestCanvas = 8192;

// Where two pictures differ, in picture pixels: runs of nearby changed rows.
std::vector<Span2D> ChangedAreas(const PictureScaler::Frame& was, const PictureScaler::Frame& now);
