#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "pc/display.h"

struct Machine;

// The graphics statements on display memory: the screen modes and pages, boxes, fills, pixels,
// and images captured and put back.

enum class PutMode { Copy, Xor };

// Words of a captured image: width, height, then per row the bytes of planes 0..3.
using ImageArray = std::vector<uint16_t>;

void GraphicsScreen(Machine& m);
void ClearScreen(Machine& m);
void DrawBox(Machine& m, int x1, int y1, int x2, int y2, int colour);
void FillBox(Machine& m, int x1, int y1, int x2, int y2, int colour);
void FloodFill(Machine& m, int x, int y, int paintColour, int borderColour);
int ReadPixel(const Machine& m, int x, int y);
void CaptureImage(Machine& m, int x1, int y1, int x2, int y2, ImageArray& array, int element);
void PutImage(Machine& m, int x, int y, const ImageArray& array, int element, PutMode mode);
void SetDrawPage(Machine& m, int32_t pageOffset);
void ShowPage(Machine& m, int32_t pageOffset);
void TextScreen(Machine& m);

// The picture the monitor shows now, one colour number a pixel, 640 x 200: the shown page in
// graphics mode, the text screen drawn with the font in text mode.
void RenderShown(const Machine& m, std::span<uint8_t, ScreenWidth * ScreenHeight> out);
