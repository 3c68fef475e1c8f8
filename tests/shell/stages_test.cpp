// A game's start: the Board frame, eight men and the key legend below the Board.
#include "shell/stages.h"

#include <gtest/gtest.h>

#include "game_fixture.h"
#include "screen_checks.h"
#include "state/stage.h"

namespace {

using GameStartTest = GameFixture;

TEST_F(GameStartTest, TheKeyLegendStandsBelowTheBoardRightOfTheMen) {
  game.Men = 0;
  EXPECT_EQ(RunStage(Stage::GameStart, game), Stage::LevelSetUp);
  EXPECT_EQ(game.Men, 8);
  struct Line {
    int row, col;
    std::string text;
    int fg;
  } const lines[] = {{24, 44, "KEYS:", 4},
                     {24, 50, "<P>ause  <S>ound  <Q>uit", 1},
                     {25, 50, "<H>igh Scores  <R>emove Blks", 1}};
  for (const Line& l : lines)
    EXPECT_EQ(TextAt(pc.display, l.row, l.col, l.text.size(), l.fg, 7), l.text) << l.text;
}

}  // namespace
