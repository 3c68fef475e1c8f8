#include "board/status.h"

#include <string>

#include "runtime/text.h"
#include "state/game.h"

namespace {

// One field of the line above the Board; its trailing blanks wipe the digits of a longer
// number shown there before.
struct StatusField {
  const char* label;
  const char* trailing;
  int x;
  int fg, bg;
};

constexpr int StatusY = 1;
constexpr StatusField GoldField{" GOLD:", "   ", 150, 4, 7};
constexpr StatusField ScoreField{" SCORE:", "    ", 255, 0, 7};
constexpr StatusField ValueField{"VALUE:", "  ", 390, 0, 7};

void ShowField(Game& game, const StatusField& field, double value) {
  const std::string text = field.label + NumberText(value) + field.trailing;
  PrintAtPixel(game.pc, text, field.x, StatusY, field.fg, field.bg);
}

}  // namespace

void ShowGoldAndScore(Game& game) {
  ShowField(game, GoldField, game.GoldCount);
  ShowField(game, ScoreField, game.Score);
}

void ShowValue(Game& game) {
  if (game.GoldValue < 0) game.GoldValue = 0;
  ShowField(game, ValueField, game.GoldValue);
}
