/*
 * Carries out one stage of the program per call and hands back the stage that follows, so the
 * order of play lies in the returned values.
 */
#include "shell/stages.h"

#include "board/frame.h"
#include "board/setup.h"
#include "dialogs/completed.h"
#include "dialogs/gameover.h"
#include "runtime/text.h"
#include "shell/mainloop.h"
#include "state/game.h"

namespace {

Stage GameStart(Game& game) {
  DrawBoardFrame(game);
  PrintAt(game.pc, "KEYS:", 24, 44, 4, 7);
  PrintAt(game.pc, "<P>ause  <S>ound  <Q>uit", 24, 50, 1, 7);
  PrintAt(game.pc, "<H>igh Scores  <R>emove Blks", 25, 50, 1, 7);
  return Stage::LevelSetUp;
}

Stage SetUp(Game& game) {
  LevelSetUp(game);
  return Stage::Play;
}

}  // namespace

Stage RunStage(Stage stage, Game& game) {
  switch (stage) {
    case Stage::GameStart:
      return GameStart(game);
    case Stage::LevelSetUp:
      return SetUp(game);
    case Stage::Play:
      // Blocks for the whole level; what comes back is LevelCompleted or GameOver, not Play.
      return PlayLevel(game);
    case Stage::LevelCompleted:
      return LevelCompleted(game);
    case Stage::GameOver:
      return GameOver(game);
    case Stage::AnotherGame:
      return AnotherGame(game);
    // End has no work and falls to the return below, so running it again gives End again.
    case Stage::End:
      break;
  }
  return Stage::End;
}
