/*
 * Cursor, printing, clearing and rendering calls of the text screen all go straight to
 * StopWithError, leaving screen and output buffer as they were.
 */
#include "platform/textmode.h"
#include "platform/machine.h"
#include "platform/stop.h"
void TextLocate(Machine&, int, int) { StopWithError("not built yet"); }
void TextPrint(Machine&, std::string_view, bool) { StopWithError("not built yet"); }
void TextClear(Machine&) { StopWithError("not built yet"); }
void RenderTextScreen(const TextModeScreen&, std::span<uint8_t, ScreenWidth * ScreenHeight>) { StopWithError("not built yet"); }
