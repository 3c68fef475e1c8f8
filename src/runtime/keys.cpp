#include "runtime/keys.h"

#include <algorithm>
#include <cstdint>

#include "pc/clock.h"
#include "pc/machine.h"

namespace {

constexpr uint8_t GreyKeyAscii = 224;  // the separate cursor and editing block
constexpr Key KeypadFiveNumLock{'5', 76};
constexpr Key KeypadFiveEnhanced{0, 255};

// The enhanced keyboard service's view: the grey keys read like the keypad's.
Key Enhanced(Key key) {
  if (key == KeypadFiveNumLock) return KeypadFiveEnhanced;
  if (key.ascii == GreyKeyAscii) return Key{0, key.scan};
  return key;
}

Key WaitForKey(Machine& m, KeyQuestion asking, const std::string& allowed = {}) {
  struct Waiting {
    Keyboard& k;
    Waiting(Keyboard& keyboard, KeyQuestion asking, const std::string& allowed) : k(keyboard) {
      k.waitingForKey = true;
      k.asking = asking;
      k.allowed = allowed;
    }
    ~Waiting() {
      k.waitingForKey = false;
      k.asking = KeyQuestion::Nothing;
      k.allowed.clear();
    }
  } waiting(m.keyboard, asking, allowed);
  while (m.keyboard.buffer.empty()) IdleForKey(m);
  return Take(m.keyboard);
}

}  // namespace

void IdleForKey(Machine& m) { Idle(m, (TickCount(m.clock) + 1) * CyclesPerTick, true); }

bool TakePauseWish(Machine& m) {
  if (!m.keyboard.pauseWanted) return false;
  m.keyboard.pauseWanted = false;
  m.keyboard.pauseTakenAt = m.clock.now;
  return true;
}

void FlushKeys(Machine& m) { m.keyboard.buffer.clear(); }

Key PollKey(Machine& m) {
  if (m.keyboard.buffer.empty()) return Key{};
  return Enhanced(Take(m.keyboard));
}

Key WaitKey(Machine& m) { return Enhanced(WaitForKey(m, KeyQuestion::Typing)); }

// The standard service: extended keys are skipped. Upper-casing comes before the comparison,
// so lower-case letters in `allowed` never match.
void WaitAllowedKey(Machine& m, const std::string& allowed, std::string& result) {
  for (;;) {
    const Key key = WaitForKey(m, KeyQuestion::Choice, allowed);
    if (key.ascii == 0 || key.ascii == GreyKeyAscii) continue;
    std::string typed(1, static_cast<char>(key.ascii));
    UpperCase(typed);
    if (allowed.empty() || allowed.find(typed[0]) != std::string::npos) {
      if (result.empty()) result.resize(1);  // never write past the end of the caller's string
      result[0] = typed[0];
      return;
    }
  }
}

void ReadAnyKey(Machine& m) { WaitForKey(m, KeyQuestion::GoOn); }

void UpperCase(std::string& text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}
