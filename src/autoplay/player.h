#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "autoplay/dialogs.h"
#include "autoplay/screen.h"
#include "autoplay/strategy.h"
#include "pc/game_names.h"
#include "pc/keyboard.h"

struct Machine;

struct PlayerOptions {
  std::string initials = "AUT";
  bool playAgain = true;               // the answer to "ANOTHER GAME (Y/N) ?"
  int keyGapTicks = 2;                 // at most one key every this many ticks
  int reactionTicks = 3;               // how long a new question is looked at before it is answered
  std::string sheet = SpriteSheetFileName;  // where the player learns the pieces' pictures
  std::string pictureFolder;           // where the sheet is read from; empty: the current folder
  std::function<void(const std::string&)> log;  // told what the player thinks, when set
};

// A person's pace at the keys, for a demo to watch: about three moves a second, and a moment
// to read each question.
PlayerOptions HumanPace(PlayerOptions options = {});

// A player at the keyboard: looks at the shown page, answers the game's questions and plays.
// It never sees the game's state, only the screen, and it only presses keys.
class Player {
 public:
  explicit Player(PlayerOptions options = {});

  struct Action {
    std::optional<Key> key;    // to press (and release) now
    uint64_t lookAgainAt = 0;  // when the player's hands are free again; 0: any time
  };
  // One look at the screen at emulated time `now`.
  Action Look(const Machine& m, uint64_t now);
  Scene scene() const { return scene_; }
  const Strategy& strategy() const { return strategy_; }

 private:
  Action Answer(Key key, uint64_t now);

  PlayerOptions options_;
  PieceBook book_;
  Strategy strategy_;
  Scene scene_ = Scene::Unknown;
  uint64_t sceneSince_ = 0;
  bool answered_ = false;  // the question on screen has had its key
  uint64_t lastKey_ = 0;
  bool pressed_ = false;
  int initialsShown_ = -1;

  // What was read from the screen in play, kept until the pixels it was read from change: the
  // status line above the Board, and each row of Cells.
  ShownRows statusRows_{0, 8};
  std::array<ShownRows, BoardRows> cellRows_ = [] {
    std::array<ShownRows, BoardRows> rows{};
    for (int row = 1; row <= BoardRows; ++row)
      rows[row - 1] = ShownRows(RowY[row], RowY[row] + CellHeight - 1);
    return rows;
  }();
  BoardView board_{};
  Status status_;
};
