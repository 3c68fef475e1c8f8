#include "shell/startup.h"

#include <memory>
#include <string>
#include <vector>

#include "pc/game_names.h"
#include "pc/stop.h"
#include "runtime/graphics.h"
#include "runtime/picture.h"
#include "runtime/resumable.h"
#include "runtime/sound.h"
#include "runtime/textmode.h"
#include "runtime/timer.h"
#include "scores/scorefile.h"
#include "shell/dump.h"
#include "shell/mainloop.h"
#include "shell/stages.h"
#include "shell/title.h"
#include "state/game.h"

namespace {

constexpr const char* MissingFilesText = "MISSING FILES...  NEEDS DELVORIX.OVL & DELVORIX.OV1";

// Still in text mode: say what is missing, give the reader time, and leave; the host tells
// the terminal too.
[[noreturn]] void MissingFiles(Machine& pc) {
  Beep(pc);
  TextLocate(pc, 10, 10);
  TextPrint(pc, MissingFilesText, true);
  WaitSeconds(pc, 5);
  TextClear(pc);
  StopWithError(MissingFilesText);
}

// Between two stages, and between two passes of play, the program is its Game and its machine.
struct Point final : ProgramCopy {
  Stage next = Stage::GameStart;
  bool inLevel = false;  // between two passes of play
  GameValues game;
  std::unique_ptr<Machine> machine;  // a quarter megabyte: kept off the stack
};

class PointCopier final : public ProgramCopier {
 public:
  PointCopier(const Game& game, const Stage& next, const bool& inLevel)
      : game_(game), next_(next), inLevel_(inLevel) {}
  std::shared_ptr<const ProgramCopy> Copy() const override {
    auto point = std::make_shared<Point>();
    point->next = next_;
    point->inLevel = inLevel_;
    point->game = game_;
    point->machine = std::make_unique<Machine>(game_.pc);
    point->machine->host = nullptr;
    // A wish to pause is the window's, not the game's: when the game takes it, the session
    // holds the P it became, which is what a replay from here must go by.
    point->machine->keyboard.pauseWanted = false;
    return point;
  }

 private:
  const Game& game_;
  const Stage& next_;
  const bool& inLevel_;
};

class Program final : public Resumable {
 public:
  void Run(Machine& pc, const ProgramCopy* from, StepWatch* watch) const override {
    const auto* point = dynamic_cast<const Point*>(from);
    if (!point && (!PictureExists(pc, SpriteSheetFileName) || !PictureExists(pc, LevelMapFileName)))
      MissingFiles(pc);

    Game game(pc);
    const RunningGame dumped(game);

    Stage next = Stage::GameStart;
    bool inLevel = false;
    if (point) {
      RestoreMachine(pc, *point->machine);
      static_cast<GameValues&>(game) = point->game;
      next = point->next;
      inLevel = point->inLevel;
    } else {
      ShowTitle(game);
    }
    const PointCopier copier(game, next, inLevel);
    while (next != Stage::End) {
      if (watch) watch->Between(pc, next == Stage::GameStart && !inLevel, copier);
      if (inLevel) {
        next = PlayPass(game);
        inLevel = next == Stage::Play;
      } else if (next == Stage::Play) {
        StartOfLevel(game);
        inLevel = true;
      } else {
        next = RunStage(next, game);
      }
    }
    TextScreen(pc);
  }

  std::vector<std::string> FilesRead() const override {
    return {std::begin(PictureFileNames), std::end(PictureFileNames)};
  }
  std::vector<std::string> FilesWritten() const override {
    return {ScoreFileName, DamagedFileName(ScoreFileName)};
  }
};

}  // namespace

const Resumable& TheProgram() {
  static const Program program;
  return program;
}

void RunProgram(Machine& pc) { TheProgram().Run(pc, nullptr, nullptr); }
