/*
 * Turns looks at the shown screen into key presses. Each look names the scene first: in play the
 * Board and status line go to the strategy, which picks the move, while a question gets a fixed
 * key through Answer. Both paths share the time of the last key, so the gap between keys also
 * holds when the scene changes.
 */
#include "autoplay/player.h"

#include <array>
#include <cctype>

#include "pc/clock.h"
#include "pc/machine.h"
#include "pc/pckeys.h"

namespace {

constexpr uint64_t Tick = CyclesPerTick;

// The arrows as the keypad sends them (its scan codes, no ASCII), by the Board's direction.
constexpr std::array<uint8_t, 5> ArrowScan = [] {
  std::array<uint8_t, 5> scan{};
  scan[DirUp] = ArrowUp.scan;
  scan[DirDown] = ArrowDown.scan;
  scan[DirRight] = ArrowRight.scan;
  scan[DirLeft] = ArrowLeft.scan;
  return scan;
}();
constexpr Key Space{' ', 57};
constexpr uint64_t AnswerAgain = 20 * Tick;  // a question still there after its key is asked again

// Anything but a letter becomes Enter, which is how the '\r' after the last initial ends the
// entry.
Key Letter(char c) {
  const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper < 'A' || upper > 'Z') return EnterKey;
  return *KeyForChar(upper);
}

}  // namespace

PlayerOptions HumanPace(PlayerOptions options) {
  options.keyGapTicks = 6;
  options.reactionTicks = 9;
  return options;
}

// The strategy gets the same key gap that Look enforces, since it counts the moves left before a
// step by it. The argument is moved from by then, so options_ is read instead.
Player::Player(PlayerOptions options)
    : options_(std::move(options)), strategy_(StrategyOptions{options_.keyGapTicks, options_.log}) {
  book_.Learn(options_.sheet, options_.pictureFolder);
}

Player::Action Player::Answer(Key key, uint64_t now) {
  const uint64_t gap = static_cast<uint64_t>(options_.keyGapTicks) * Tick;
  // The later of two waits counts: with a gap of 2 and a reaction of 3, a question seen at tick
  // 100 after a key at tick 99 is answered at 103, not 101.
  const uint64_t ready = sceneSince_ + static_cast<uint64_t>(options_.reactionTicks) * Tick;
  const uint64_t free = pressed_ ? lastKey_ + gap : 0;
  const uint64_t at = std::max(ready, free);
  if (answered_ && now < lastKey_ + AnswerAgain) return {std::nullopt, 0};
  if (now < at) return {std::nullopt, at};
  answered_ = true;
  pressed_ = true;
  lastKey_ = now;
  return {key, 0};
}

Player::Action Player::Look(const Machine& m, uint64_t now) {
  const Scene scene = Recognise(m);
  if (scene != scene_) {
    scene_ = scene;
    sceneSince_ = now;
    answered_ = false;
  }
  switch (scene) {
    case Scene::Play: {
      const uint64_t gap = static_cast<uint64_t>(options_.keyGapTicks) * Tick;
      const bool free = !pressed_ || now >= lastKey_ + gap;
      // Only what changed since the last look in play is read again.
      for (int row = 1; row <= BoardRows; ++row)
        if (cellRows_[row - 1].Changed(m)) ReadBoardRow(m, book_, row, board_);
      if (statusRows_.Changed(m)) status_ = ReadStatus(m);
      // Asked even while the hands are busy, so that its tracking of clock and creatures goes on.
      const Move move = strategy_.Look(board_, status_, now, free);
      if (move.kind == Move::None) return {std::nullopt, free ? 0 : lastKey_ + gap};
      pressed_ = true;
      lastKey_ = now;
      if (move.kind == Move::RemoveBlocks) return {Letter('R'), 0};
      return {Key{0, ArrowScan[move.dir]}, 0};
    }
    case Scene::BeginLevel:
    case Scene::NextLevel:
    case Scene::TopTen:
      return Answer(Space, now);
    case Scene::Initials: {
      const int typed = InitialsTyped(m);
      // A new letter on screen is a new question: the next one may follow.
      if (typed != initialsShown_) {
        // Starting from -1, even a count of 0 is new at first.
        initialsShown_ = typed;
        answered_ = false;
        sceneSince_ = now;
      }
      const char next =
          typed < static_cast<int>(options_.initials.size()) ? options_.initials[typed] : '\r';
      return Answer(Letter(next), now);
    }
    case Scene::AnotherGame:
      return Answer(Letter(options_.playAgain ? 'Y' : 'N'), now);
    case Scene::GameOver:
    case Scene::Unknown:
      break;
  }
  return {std::nullopt, 0};
}
