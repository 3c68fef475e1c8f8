/*
 * Ties emulated cycles to real nanoseconds through one anchor pair, from which a host learns when
 * to run on and how long to sleep. Pacer holds the pair and does the sums. PacedRun moves it after
 * a stall and remembers in moved_ that it did, until the next Begin reports it once and clears it.
 */
#include "host/session/pacing.h"

#include <algorithm>
#include <chrono>

#include "host/session/script.h"
#include "host/session/script_player.h"
#include "pc/clock.h"
#include "runtime/timer.h"

// The browser's steady clock is the page's performance.now(), which its events are stamped by.
int64_t RealNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int64_t ScaleFloor(int64_t a, int64_t num, int64_t den) {
  // Whole and remaining parts are scaled apart, so a * num is not formed in full: 7 * 3 / 2 gives
  // 3 * 3 + 3 / 2 = 10.
  if (a >= 0) return a / den * num + a % den * num / den;
  const int64_t b = -a;
  // Integer division drops towards zero, so below zero the size is rounded up: -7 * 3 / 2 gives
  // -(9 + (3 + 1) / 2) = -11.
  const int64_t up = b / den * num + (b % den * num + den - 1) / den;
  return -up;
}

void Pacer::Anchor(int64_t realNs, uint64_t cycle) {
  anchorNs_ = realNs;
  anchorCycle_ = cycle;
}

int64_t Pacer::RealAt(uint64_t cycle) const {
  // Cycles are unsigned, so the smaller is taken from the larger and the sign applied outside.
  if (cycle >= anchorCycle_)
    return anchorNs_ +
           ScaleFloor(static_cast<int64_t>(cycle - anchorCycle_), NsPerSecond, PitCyclesPerSecond);
  return anchorNs_ -
         ScaleFloor(static_cast<int64_t>(anchorCycle_ - cycle), NsPerSecond, PitCyclesPerSecond);
}

uint64_t Pacer::CycleAt(int64_t realNs) const {
  if (realNs <= anchorNs_) return anchorCycle_;
  return anchorCycle_ +
         static_cast<uint64_t>(ScaleFloor(realNs - anchorNs_, PitCyclesPerSecond, NsPerSecond));
}

bool Pacer::CatchUp(int64_t realNs, uint64_t cycle) {
  if (realNs - RealAt(cycle) <= StallNs) return false;
  Anchor(realNs, cycle);
  return true;
}

void PacedRun::Anchor(int64_t realNs, uint64_t cycle) {
  pacer_.Anchor(realNs, cycle);
  moved_ = true;
}

bool PacedRun::Begin(int64_t realNs, uint64_t now) {
  if (!started_) {
    Anchor(realNs, now);
    started_ = true;
  } else if (pacer_.CatchUp(realNs, now)) {
    moved_ = true;
  }
  const bool moved = moved_;
  moved_ = false;
  return moved;
}

uint64_t PacedRun::StampAt(int64_t realNs, uint64_t now, uint64_t until) const {
  return std::clamp(pacer_.CycleAt(realNs), now, until);
}

bool PacedRun::ScriptDue(int64_t realNs, uint64_t now, uint64_t until) const {
  if (!script_) return false;
  const uint64_t next = script_->NextAt();
  if (next == UINT64_MAX) return true;
  // A command whose cycle has already passed counts as due at `now`.
  return next <= until && pacer_.RealAt(std::max(next, now)) <= realNs;
}

bool PacedRun::Reached(int64_t realNs, uint64_t until) {
  const int64_t targetNs = pacer_.RealAt(until);
  if (realNs < targetNs) return false;
  if (realNs - targetNs > Pacer::StallNs) Anchor(realNs, until);
  return true;
}

int PacedRun::SleepMs(int64_t realNs, uint64_t now, uint64_t until, int64_t dueNs) const {
  int64_t wakeNs = std::min(pacer_.RealAt(until), dueNs);
  if (script_ && script_->NextAt() <= until)
    wakeNs = std::min(wakeNs, pacer_.RealAt(std::max(script_->NextAt(), now)));
  const int64_t waitNs = std::clamp<int64_t>(wakeNs - realNs, 0, LongestSleepNs);
  // One nanosecond left becomes 1 ms; none left stays 0.
  return static_cast<int>((waitNs + 999'999) / 1'000'000);
}
