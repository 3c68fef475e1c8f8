#include "pc/keyboard.h"

#include <cstdint>

namespace {

bool Full(const Keyboard& k) { return static_cast<int>(k.buffer.size()) >= KeyBufferSize; }

// Like the BIOS, a full buffer drops the key.
void Store(Keyboard& k, Key key) {
  if (!Full(k)) k.buffer.push_back(key);
}

}  // namespace

void PressKey(Keyboard& k, Key key, uint64_t stamp) {
  RunTypematic(k, stamp);  // repeats of the old key that came first
  if (k.held && k.heldKey.scan == key.scan) return;  // the host's own auto-repeat
  Store(k, key);
  k.held = true;
  k.heldKey = key;
  k.nextRepeat = stamp + TypematicDelayCycles;
}

void ReleaseKey(Keyboard& k, uint8_t scan, uint64_t stamp) {
  RunTypematic(k, stamp);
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

Key Take(Keyboard& k) {
  const Key key = k.buffer.front();
  k.buffer.pop_front();
  return key;
}
