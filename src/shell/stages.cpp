#include "shell/stages.h"

#include "board/cells.h"
#include "board/frame.h"
#include "platform/keyboard.h"
#include "platform/text.h"
#include "shell/game.h"

namespace {

Stage GameStart(Game& game) {
  DrawBoardFrame(game);
  PrintAt(game.pc, "KEYS:", 24, 44, 4, 7);
  PrintAt(game.pc, "<P>ause  <S>ound  <Q>uit", 24, 50, 1, 7);
  PrintAt(game.pc, "<H>igh Scores  <R>emove Blks", 25, 50, 1, 7);
  return Stage::LevelSetUp;
}

// Until the levels are built: one of each Sprite in a row of the Board, to look at.
Stage LevelSetUp(Game& game) {
  static constexpr SpriteId kOnBoard[] = {
      SpriteMan,  SpriteManLost1, SpriteManLost2, SpriteManLost3,   SpriteBlock,      SpriteCreature,
      SpriteBolt, SpriteGold,     SpriteExit,     SpriteHazardFire, SpriteHazardIdle, SpriteBonus};
  int col = 5;
  for (SpriteId sprite : kOnBoard) StampCell(game, sprite, col++, 6);
  return Stage::Play;
}

// Until the main loop is built: the Board stays up until the window is closed.
Stage Play(Game& game) {
  for (;;) WaitKey(game.pc);
}

}  // namespace

Stage RunStage(Stage stage, Game& game) {
  switch (stage) {
    case Stage::GameStart: return GameStart(game);
    case Stage::LevelSetUp: return LevelSetUp(game);
    case Stage::Play: return Play(game);
    case Stage::End: break;
  }
  return Stage::End;
}
