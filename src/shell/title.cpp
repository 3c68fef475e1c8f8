/*
 * Draws the title over two pages so that the loading sheet stays unseen: the auxiliary page is
 * shown while the sheet is drawn and cut up on the main one. CaptureSprites has to run before the
 * main page is painted over, and before the logo and banners, which come out of game.sprites. Once
 * the main page is shown, the rest is drawn in plain view, paced by the waits.
 */
#include "shell/title.h"

#include <string_view>

#include "board/sprites.h"
#include "pc/game_names.h"
#include "runtime/draw_window.h"
#include "runtime/picture.h"
#include "runtime/text.h"
#include "runtime/timer.h"
#include "state/game.h"

namespace {

constexpr std::string_view CreditText = "A game by the Delve Guild";
constexpr std::string_view VersionText = "Version 1.1  December 1990";
static_assert(CreditText.size() == 25);

// Typed out one letter more each time, as the original did; it draws faster than the eye.
void TypeOut(Machine& pc, std::string_view text, int row, int fg) {
  // Each pass prints the whole prefix again in the same place, not just the new letter; an empty
  // text prints nothing.
  for (size_t n = 1; n <= text.size(); ++n) PrintAt(pc, text.substr(0, n), row, 24, fg, 1);
}

}  // namespace

void ShowTitle(Game& game) {
  Machine& pc = game.pc;
  GraphicsScreen(pc);

  // A plain blue page to look at while the sheet loads unseen.
  SetDrawPage(pc, PageAux);
  DrawWindow(pc, 1, 1, 24, 79, 0, 1, 1, 0, 0, 0, 0, 0, "");
  ShowPage(pc, PageAux);
  SetDrawPage(pc, PageMain);

  LoadPicture(pc, SpriteSheetFileName, 0, 0);
  CaptureSprites(game);

  FillBox(pc, 0, 0, 544, 158, 1);
  DrawWindow(pc, 1, 1, 18, 79, 0, 1, 1, 0, 0, 0, 0, 0, "");
  PutImage(pc, 210, 25, game.sprites[ImageLogo], 0, PutMode::Copy);
  ShowPage(pc, PageMain);
  WaitSeconds(pc, 1);

  DrawWindow(pc, 5, 17, 18, 57, 1, 15, 1, 1, 1, 0, 0, 0, "");
  PutImage(pc, 240, 40, game.sprites[ImageBanner1], 0, PutMode::Copy);
  WaitSeconds(pc, 1);
  PutImage(pc, 199, 74, game.sprites[ImageBanner2], 0, PutMode::Copy);
  TypeOut(pc, CreditText, 16, 14);
  TypeOut(pc, VersionText, 18, 15);
  FillBox(pc, 146, 164, 530, 199, 1);
  WaitSeconds(pc, 2);

  DrawWindow(pc, 1, 1, 24, 79, 1, 9, 0, 1, 0, 0, 0, 0, "");
  // The blank sprite is taken from the screen, so the title has to be wiped to black first.
  FillBox(pc, 0, 0, ScreenWidth - 1, ScreenHeight - 1, 0);
  CaptureBlank(game);
}
