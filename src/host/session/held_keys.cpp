#include "host/session/held_keys.h"

#include "host/files/quit.h"
#include "host/session/script.h"
#include "host/session/script_recorder.h"
#include "host/session/session.h"
#include "pc/machine.h"
#include "pc/pckeys.h"

bool HeldKeys::Press(Machine& m, Source source, Key key, uint64_t stamp) {
  if (down_.count(source)) return false;
  down_[source] = key;
  // Someone is at the keys again: a pause asked for while nobody was is no longer wanted.
  m.keyboard.pauseWanted = false;
  KeyDown(m, key, stamp);
  Recorded(stamp, key, true);
  return true;
}

bool HeldKeys::Release(Machine& m, Source source, uint64_t stamp) {
  const auto it = down_.find(source);
  if (it == down_.end()) return false;
  const Key key = it->second;
  down_.erase(it);
  KeyUp(m, key.scan, stamp);
  Recorded(stamp, key, false);
  return true;
}

bool HeldKeys::ReleaseDevice(Machine& m, int device, uint64_t stamp) {
  bool any = false;
  for (auto it = down_.begin(); it != down_.end();) {
    const Source source = (it++)->first;
    if (source.device == device) any = Release(m, source, stamp) || any;
  }
  return any;
}

bool HeldKeys::ReleaseAll(Machine& m, uint64_t stamp) {
  const bool any = !down_.empty();
  while (!down_.empty()) Release(m, down_.begin()->first, stamp);
  return any;
}

bool HeldKeys::Up(Machine& m, Source source, uint64_t stamp) {
  if (kept_.erase(source)) return false;
  return Release(m, source, stamp);
}

bool HeldKeys::Away(Machine& m, bool wishPause, uint64_t stamp) {
  const bool any = ReleaseAll(m, stamp);
  // The main loop knows when it is in play, and takes the wish only there.
  if (wishPause) m.keyboard.pauseWanted = true;
  return any;
}

void HeldKeys::Back(Machine& m) { m.keyboard.pauseWanted = false; }

void HeldKeys::NotePauseTaken(Machine& m) {
  if (!m.keyboard.pauseTakenAt) return;
  const uint64_t at = *m.keyboard.pauseTakenAt;
  m.keyboard.pauseTakenAt.reset();
  // The game paused as with P at that very moment, and the session says so with a P, so that it
  // replays alike.
  const Key pause = *KeyForChar('p');
  Recorded(at, pause, true);
  Recorded(at, pause, false);
}

void HeldKeys::Recorded(uint64_t at, Key key, bool down) {
  if (session_ && down) session_->Pressed(at, key);
  if (session_ && !down) session_->Released(at, key);
  if (!session_ && recorder_ && down) recorder_->Press(at, key);
  if (!session_ && recorder_ && !down) recorder_->Release(at, key);
}

void HeldKeys::Close(Machine& m, uint64_t stamp) {
  closed_ = true;
  closedAt_ = stamp;
  QuitProgram(m);
}
