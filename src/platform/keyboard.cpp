#include "platform/keyboard.h"

#include <algorithm>
#include <cstdint>

#include "platform/machine.h"

namespace {

constexpr uint8_t GreyKeyAscii = 224;  // the separate cursor and editing block
constexpr Key KeypadFiveNumLock{'5', 76};
constexpr Key KeypadFiveEnhanced{0, 255};

bool Full(const Keyboard& k) { return static_cast<int>(k.buffer.size()) >= KeyBufferSize; }

// Like the BIOS, a full buffer drops the key.
void Store(Keyboard& k, Key key) {
  if (!Full(k)) k.buffer.push_back(key);
}

Key Take(Keyboard& k) {
  const Key key = k.buffer.front();
  k.buffer.pop_front();
  return key;
}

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

void KeyDown(Machine& m, Key key, uint64_t stamp) {
  Keyboard& k = m.keyboard;
  stamp = std::max(stamp, m.clock.now);  // a stale stamp must not schedule repeats in the past
  RunTypematic(k, stamp);                // repeats of the old key that came first
  if (k.held && k.heldKey.scan == key.scan) return;  // the host's own auto-repeat
  Store(k, key);
  k.held = true;
  k.heldKey = key;
  k.nextRepeat = stamp + TypematicDelayCycles;
}

void KeyUp(Machine& m, uint8_t scan, uint64_t stamp) {
  Keyboard& k = m.keyboard;
  RunTypematic(k, std::max(stamp, m.clock.now));
  if (k.held && k.heldKey.scan == scan) k.held = false;
}

uint64_t NextRepeatAt(const Keyboard& k) { return k.held ? k.nextRepeat : UINT64_MAX; }

void RunTypematic(Keyboard& k, uint64_t upTo) {
  while (k.held && k.nextRepeat <= upTo) {
    if (Full(k)) {
      // Every repeat until upTo would be dropped: skip them at once, keeping their pace.
      k.nextRepeat += (upTo - k.nextRepeat) / TypematicRepeatCycles * TypematicRepeatCycles;
    } else {
      Store(k, k.heldKey);
    }
    k.nextRepeat += TypematicRepeatCycles;
  }
}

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
