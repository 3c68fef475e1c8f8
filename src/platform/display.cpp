/*
 * Every drawing, page and pixel call goes straight to StopWithError with the same message. The
 * arguments are neither checked nor used, so bad coordinates end the same way as good ones and the
 * Machine is untouched.
 */
#include "platform/display.h"
#include "platform/machine.h"
#include "platform/stop.h"
// Placeholder until the display lands.
void GraphicsScreen(Machine&) { StopWithError("not built yet"); }
void ClearScreen(Machine&) { StopWithError("not built yet"); }
void DrawBox(Machine&, int, int, int, int, int) { StopWithError("not built yet"); }
void FillBox(Machine&, int, int, int, int, int) { StopWithError("not built yet"); }
void FloodFill(Machine&, int, int, int, int) { StopWithError("not built yet"); }
int ReadPixel(const Machine&, int, int) { StopWithError("not built yet"); }
void CaptureImage(Machine&, int, int, int, int, ImageArray&, int) { StopWithError("not built yet"); }
void PutImage(Machine&, int, int, const ImageArray&, int, PutMode) { StopWithError("not built yet"); }
void SetDrawPage(Machine&, int32_t) { StopWithError("not built yet"); }
void ShowPage(Machine&, int32_t) { StopWithError("not built yet"); }
void TextScreen(Machine&) { StopWithError("not built yet"); }
// The span's fixed extent makes the buffer size, ScreenWidth times ScreenHeight bytes, part of the
// type.
void RenderShown(const Machine&, std::span<uint8_t, ScreenWidth * ScreenHeight>) { StopWithError("not built yet"); }
