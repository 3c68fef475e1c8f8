#include "host/session/assists.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "host/session/held_keys.h"
#include "host/session/pacing.h"
#include "host/session/script.h"
#include "host/session/session.h"
#include "pc/clock.h"
#include "pc/machine.h"

Assists::Assists(Session* session, Without why, HeldKeys& keys, PacedRun& run, AssistsOutput& out)
    : session_(session),
      without_(why),
      keys_(keys),
      run_(run),
      out_(out),
      past_(std::make_unique<OverlayFrame>()) {
  if (session_) session_->onLive = [this](const Machine& m) { Resumed(m); };
}

bool Assists::Press(Machine& m, HostKey key, int64_t realNs) {
  if (key != HostKey::Rewind && key != HostKey::QuickSave && key != HostKey::QuickLoad)
    return false;
  if (!session_) {
    out_.Say(without_ == Without::Replay ? "not in a replay" : "assists are off");
    return true;
  }
  if (key == HostKey::Rewind) {
    if (!rewinding_) StartRewind(m, realNs);
  } else if (key == HostKey::QuickSave) {
    QuickSave(m.clock.now);
  } else {
    QuickLoad(m);
  }
  return true;
}

bool Assists::Release(Machine& m, HostKey key, int64_t realNs) {
  if (key != HostKey::Rewind || !rewinding_) return false;
  EndRewind(m, realNs);
  return true;
}

void Assists::Away(Machine& m, int64_t realNs) {
  if (rewinding_) EndRewind(m, realNs);
}

void Assists::StartRewind(Machine& m, int64_t realNs) {
  const uint64_t now = m.clock.now;
  // The game is told the keys came up: the player's hands are on the rewind key now.
  keys_.ReleaseAll(m, now);
  // What the device still holds would sound over the pictures going back.
  out_.DropSound(m.speaker, m.clock.now);
  rewinding_ = Rewinding{now, realNs, now, session_->EarliestReach(now)};
}

void Assists::Step(int64_t realNs) {
  if (!rewinding_) return;
  // Emulated time stands still while the pictures go back.
  const auto elapsed =
      static_cast<unsigned __int128>(std::max<int64_t>(0, realNs - rewinding_->startNs));
  const auto back = static_cast<uint64_t>(elapsed * RewindSpeed * PitHz / NsPerSecond);
  const uint64_t target = session_->RewindTarget(rewinding_->from, back);
  if (target == rewinding_->shown) return;
  session_->PictureAt(target, *past_);
  rewinding_->shown = target;
  out_.ShowPast(*past_);
}

std::optional<double> Assists::ReachLeft() const {
  if (!rewinding_) return std::nullopt;
  const Rewinding& r = *rewinding_;
  if (r.from <= r.earliest) return 0.0;
  return static_cast<double>(r.shown - r.earliest) / static_cast<double>(r.from - r.earliest);
}

void Assists::EndRewind(Machine& m, int64_t realNs) {
  const Rewinding r = *rewinding_;
  rewinding_.reset();
  out_.ShowLive();
  // Play goes on from the picture shown; when none was, from where it stood.
  if (r.shown != r.from && !session_->GoBackTo(r.shown)) out_.Say("cannot rewind");
  run_.Anchor(realNs, m.clock.now);
}

void Assists::Resumed(const Machine& m) {
  run_.Anchor(out_.NowNs(), m.clock.now);
  out_.DropSound(m.speaker, m.clock.now);
  out_.ShowLive();
  if (!afterReplay_.empty()) out_.Say(std::exchange(afterReplay_, {}));
}

void Assists::QuickSave(uint64_t now) {
  // Into the game folder, which is where the program runs.
  out_.HoldFolder();
  const std::string name = NextSaveName(".");
  std::string why = "no save number is left";
  const bool saved = !name.empty() && WriteSave(name, session_->Saved(now), &why);
  out_.ReleaseFolder();
  if (!saved) {
    std::fprintf(stderr, "delvorix: cannot save %s: %s\n", name.c_str(), why.c_str());
    out_.Say("not saved");
    return;
  }
  out_.Saved(name);
  out_.Say("saved " + name);
}

void Assists::QuickLoad(Machine& m) {
  out_.HoldFolder();
  const std::string name = LatestSaveName(".");
  std::optional<SavedSession> saved;
  std::string why;
  try {
    if (!name.empty()) saved = LoadSavedSession(name);
  } catch (const ScriptError& e) {
    std::fprintf(stderr, "delvorix: %s:%d: %s\n", name.c_str(), e.line, e.message.c_str());
    why = "cannot load " + name;
  }
  out_.ReleaseFolder();
  if (name.empty()) {
    out_.Say("no save to load");
    return;
  }
  if (!saved) {
    out_.Say(why);
    return;
  }
  // Said once the save has been replayed, when play goes on from it.
  afterReplay_ = "loaded " + name;
  // The replay takes a while, and what the device still holds would sound meanwhile.
  out_.DropSound(m.speaker, UINT64_MAX);
  if (!session_->Load(std::move(*saved))) {
    afterReplay_.clear();
    out_.Say("cannot load " + name);
  }
}

bool Assists::assisted() const { return session_ && session_->assisted(); }
