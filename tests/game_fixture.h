#pragma once
// A game on a headless machine with the real sprite sheet, and a way to draw a small Board
// from text, for the tests of the game's rules.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "board/cells.h"
#include "board/frame.h"
#include "board/geometry.h"
#include "board/sprites.h"
#include "host/session/script.h"
#include "host/session/script_player.h"
#include "pc/host.h"
#include "pc/machine.h"
#include "runtime/graphics.h"
#include "runtime/picture.h"
#include "shell/dump.h"
#include "state/game.h"

// Runs the machine on a script's keys; when the script runs out the program ends, so a test
// that waits for a key it never gets stops instead of hanging.
class ScriptHost : public Host {
 public:
  explicit ScriptHost(const std::string& text) : player_(Parse(text)) {}
  uint64_t RunUntil(Machine& m, uint64_t until) override { return player_.RunUntil(m, until); }

 private:
  static Script Parse(const std::string& text) {
    std::istringstream in(text);
    return ParseScript(in);
  }
  ScriptPlayer player_;
};

class GameFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    GraphicsScreen(pc);
    const std::string sheet = std::string(DELVORIX_BUILD_DIR) + "/DELVORIX.OVL";
    ASSERT_EQ(LoadPicture(pc, sheet, 0, 0), 0) << sheet;
    CaptureSprites(game);
    FillBox(pc, 0, 0, 639, 199, 0);
    CaptureBlank(game);
    DrawBoardFrame(game);
  }

  // Keys from a session script ("at 1 key y" ...), stamped in emulated seconds since start.
  void UseScript(const std::string& text) {
    host_ = std::make_unique<ScriptHost>(text);
    pc.host = host_.get();
  }
  void TearDown() override { pc.host = nullptr; }

  // Twelve rows of twenty: . empty, M man, G gold, B block, $ bonus, E exit, H idle hazard,
  // F firing hazard, 1 and 2 the creatures. Sets the positions; hazards are numbered in
  // reading order; a creature not drawn is gone.
  void Stamp(const std::vector<std::string>& rows) {
    FillBox(pc, ColumnX[1], RowY[1], ColumnX[20] + 29, RowY[12] + 13, 0);
    game.Creature1Gone = game.Creature2Gone = 1;
    game.HazardsOn = 0;
    int hazards = 0;
    for (int row = 1; row <= BoardRows && row <= static_cast<int>(rows.size()); ++row) {
      const std::string& line = rows[row - 1];
      for (int col = 1; col <= BoardColumns && col <= static_cast<int>(line.size()); ++col) {
        const auto at = [&](int16_t& c, int16_t& r) {
          c = static_cast<int16_t>(col);
          r = static_cast<int16_t>(row);
        };
        switch (line[col - 1]) {
          case 'M':
            StampCell(game, SpriteMan, col, row);
            at(game.ManCol, game.ManRow);
            break;
          case 'G':
            StampCell(game, SpriteGold, col, row);
            break;
          case 'B':
            StampCell(game, SpriteBlock, col, row);
            break;
          case '$':
            StampCell(game, SpriteBonus, col, row);
            break;
          case 'E':
            StampCell(game, SpriteExit, col, row);
            break;
          case 'H':
          case 'F':
            StampCell(game, line[col - 1] == 'H' ? SpriteHazardIdle : SpriteHazardFire, col, row);
            ++hazards;
            at(game.HazardCol[hazards], game.HazardRow[hazards]);
            game.HazardsOn = 1;
            break;
          case '1':
            StampCell(game, SpriteCreature, col, row);
            at(game.Creature1Col, game.Creature1Row);
            game.Creature1Gone = 0;
            break;
          case '2':
            StampCell(game, SpriteCreature, col, row);
            at(game.Creature2Col, game.Creature2Row);
            game.Creature2Gone = 0;
            break;
          default:
            break;
        }
      }
    }
  }

  // Stamp on a game with no creature or hazard positions left from an earlier case.
  void StampFresh(const std::vector<std::string>& rows) {
    game.Creature1Col = game.Creature1Row = game.Creature2Col = game.Creature2Row = 0;
    game.HazardCol = {};
    game.HazardRow = {};
    Stamp(rows);
  }

  // The Board read back by probe colours, in the letters of a dump (X: creature or hazard).
  std::vector<std::string> Board() {
    std::vector<std::string> rows;
    for (int row = 1; row <= BoardRows; ++row) {
      std::string line;
      for (int col = 1; col <= BoardColumns; ++col) {
        line += CellLetter(ProbeCell(game, col, row));
      }
      rows.push_back(line);
    }
    return rows;
  }

  // Frequencies of the tones queued since `mark` (an index into the speaker's timeline).
  std::vector<int> TonesSince(size_t mark) const {
    std::vector<int> freqs;
    for (size_t i = mark; i < pc.speaker.timeline.size(); ++i)
      if (pc.speaker.timeline[i].freqHz != 0) freqs.push_back(pc.speaker.timeline[i].freqHz);
    return freqs;
  }
  size_t ToneMark() const { return pc.speaker.timeline.size(); }

  // A clock string hh:mm:ss in seconds, to tell how far the GameClock moved.
  static int ClockSeconds(const std::string& clock) {
    return std::stoi(clock.substr(0, 2)) * 3600 + std::stoi(clock.substr(3, 2)) * 60 +
           std::stoi(clock.substr(6, 2));
  }

  void Type(uint8_t ascii, uint8_t scan) { pc.keyboard.buffer.push_back(Key{ascii, scan}); }

  Machine pc;
  Game game{pc};

 private:
  std::unique_ptr<ScriptHost> host_;
};
