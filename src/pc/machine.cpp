/*
 * Steps emulated time towards a target, stamps key events no earlier than the clock, and restores
 * a saved state.
 */
#include "pc/machine.h"

#include <algorithm>

void Idle(Machine& m, uint64_t target, bool wakeOnKey) {
  while (m.clock.now < target) {
    if (wakeOnKey && !m.keyboard.buffer.empty()) return;
    // Stopping at each repeat queues it on its own cycle, so a `wakeOnKey` wait ends there, not at
    // `target`.
    const uint64_t stop = std::min(target, NextRepeatAt(m.keyboard));
    const uint64_t reached = m.host ? m.host->RunUntil(m, stop) : stop;
    m.clock.now = std::clamp(reached, m.clock.now, stop);
    RunTypematic(m.keyboard, m.clock.now);
  }
}

void RestoreMachine(Machine& m, const Machine& saved) {
  m.display = saved.display;
  m.clock = saved.clock;
  m.keyboard = saved.keyboard;
  m.random = saved.random;
  // Set aside before the speaker is copied, which would overwrite the timeline's readers and keep
  // mark.
  ToneTimeline timeline = std::move(m.speaker.timeline);
  timeline.ReplaceEntries(saved.speaker.timeline);
  m.speaker = saved.speaker;
  m.speaker.timeline = std::move(timeline);
}

void KeyDown(Machine& m, Key key, uint64_t stamp) {
  PressKey(m.keyboard, key, std::max(stamp, m.clock.now));  // a stale stamp schedules no repeat
}

void KeyUp(Machine& m, uint8_t scan, uint64_t stamp) {
  ReleaseKey(m.keyboard, scan, std::max(stamp, m.clock.now));
}
