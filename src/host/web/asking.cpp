/*
 * Passes the keyboard's question and allowed keys to the page, but only when either differs from
 * the pair sent last.
 */
#include "host/web/asking.h"

#include <emscripten.h>

#include <string>

namespace {

// clang-format off
EM_JS(void, TellPage, (int asking, const char* allowed), {
  if (Module.delvorixPage.asking) Module.delvorixPage.asking(asking, UTF8ToString(allowed));
});
// clang-format on

}  // namespace

void TellPageAsking(const Keyboard& keyboard) {
  // Static, so that the pair last told outlives the call.
  static KeyQuestion told = KeyQuestion::Nothing;
  static std::string toldAllowed;
  if (keyboard.asking == told && keyboard.allowed == toldAllowed) return;
  told = keyboard.asking;
  toldAllowed = keyboard.allowed;
  TellPage(static_cast<int>(told), toldAllowed.c_str());
}
