// The assists as the hosts give them, headless: a host that holds the rewind key for a while of
// its own (fake) real time, saves and loads, with a sound device that renders the speaker's
// tones on a sample line running with that real time, as the window's does.
#include "host/session/assists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/session/held_keys.h"
#include "host/session/pacing.h"
#include "host/session/session.h"
#include "host/sound/tone_log.h"
#include "host/sound/tone_placer.h"
#include "pc/clock.h"
#include "pc/machine.h"
#include "pc/pckeys.h"
#include "pc/stop.h"
#include "pc/synth.h"
#include "shell/dump.h"
#include "shell/startup.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t Seconds(double s) { return static_cast<uint64_t>(s * PitHz); }
constexpr int64_t Ms(int64_t ms) { return ms * 1'000'000; }

// A sound card as the window drives it: the speaker's entries placed on a sample line that is
// real time, a latency ahead, and rendered as real time passes.
class Device {
 public:
  static constexpr int Rate = 48000;
  static constexpr int64_t LatencySamples = Rate / 50;

  explicit Device(Speaker& speaker)
      : speaker_(speaker),
        reader_(speaker.timeline.AddReader()),
        fed_(speaker.timeline.FirstIndex()) {}
  ~Device() { speaker_.timeline.RemoveReader(reader_); }

  static int64_t SampleAt(int64_t realNs) { return ScaleFloor(realNs, Rate, NsPerSecond); }

  void Feed(const Pacer& pacer, int64_t realNs, bool moved) {
    RenderTo(realNs);
    ToneTimeline& timeline = speaker_.timeline;
    fed_ = std::clamp(fed_, timeline.FirstIndex(), timeline.size());
    const int64_t rendered = synth_.Position();
    placer_.Follow(pacer.CycleAt(realNs), SampleAt(realNs) + LatencySamples, rendered, moved);
    for (; fed_ < timeline.size(); ++fed_) {
      const SynthTone tone = placer_.Place(timeline[fed_], rendered);
      if (tone.endSample > tone.startSample) synth_.Add(tone);
    }
    timeline.Took(reader_, fed_);
  }
  // What AudioOut::DropQueued does.
  void Drop(const Speaker& speaker, uint64_t from) {
    synth_.DropTones();
    placer_ = TonePlacer(Rate);
    fed_ = FirstStartingAt(speaker.timeline, from);
  }
  void RenderTo(int64_t realNs) {
    const int64_t to = SampleAt(realNs);
    if (to <= synth_.Position()) return;
    const size_t from = stream.size();
    stream.resize(from + static_cast<size_t>(to - synth_.Position()));
    synth_.Render(std::span<float>(stream.data() + from, stream.size() - from));
  }
  int64_t position() const { return synth_.Position(); }
  // The first sample at or after `from` that is heard, or none.
  std::optional<int64_t> FirstLoud(int64_t from, int64_t to = INT64_MAX) const {
    for (int64_t i = std::max<int64_t>(from, 0);
         i < std::min<int64_t>(to, static_cast<int64_t>(stream.size())); ++i)
      if (std::fabs(stream[static_cast<size_t>(i)]) > 0.01f) return i;
    return std::nullopt;
  }

  std::vector<float> stream;  // everything rendered, sample 0 at real time 0

 private:
  Speaker& speaker_;
  int reader_;
  uint64_t fed_;
  SpeakerSynth synth_{Rate};
  TonePlacer placer_{Rate};
};

struct Action {
  enum Kind { Press, Release, Rewind, Save, Load, Look, Stop } kind = Look;
  uint64_t at = 0;
  Key key;
  int64_t holdNs = 0;  // Rewind: how long the key is held, in real time
};

Action Hit(Action::Kind kind, double at, Key key) { return {kind, Seconds(at), key, 0}; }
Action Do(Action::Kind kind, uint64_t at, int64_t holdNs = 0) {
  return {kind, at, Key{}, holdNs};
}

// What a look saw.
struct Look {
  uint64_t at = 0;
  std::string state;
  bool assisted = false;
};

// A host as the window is one, in real time of its own: real time follows emulated time while
// the game runs, and goes on alone while the rewind key is held.
class PlayingHost final : public Host, private AssistsOutput {
 public:
  PlayingHost(Machine& m, const std::string& toneLog)
      : m_(m), device_(m.speaker),
        tones_(std::make_unique<ToneLog>(m.speaker, std::fopen(toneLog.c_str(), "w"))) {}

  void Use(Session* session) {
    session_ = session;
    keys_.UseSession(session);
    AssistsOutput& out = *this;
    assists_ = std::make_unique<Assists>(session, Assists::Without::Off, keys_, run_, out);
  }

  std::vector<Action> actions;
  std::function<void(Machine&)> onWait;  // at every wait
  std::vector<Look> looks;
  std::vector<std::string> said;
  int pasts = 0;
  int64_t f2Sample = -1, releaseSample = -1;
  struct Resume {
    int64_t sample = 0;
    uint64_t at = 0;
  };
  std::vector<Resume> drops;  // every time the sound was let go: where, and from which moment

  const Device& device() const { return device_; }
  Assists& assists() { return *assists_; }
  void CloseToneLog() { tones_.reset(); }

  uint64_t RunUntil(Machine& m, uint64_t until) override {
    const uint64_t now = m.clock.now;
    const bool moved = run_.Begin(realNs_, now);
    device_.Feed(run_.pacer(), realNs_, moved);
    tones_->Take();
    if (onWait) onWait(m);
    if (next_ >= actions.size()) throw ProgramExit{1, "ran out of actions"};
    const Action a = actions[next_];
    const uint64_t stamp = std::max(a.at, now);
    if (stamp > until) {
      Advance(until);
      return until;
    }
    Advance(stamp);
    m.clock.now = stamp;
    ++next_;
    const HeldKeys::Source source{-1, a.key.scan};
    switch (a.kind) {
      case Action::Press:
        keys_.Press(m, source, a.key, stamp);
        break;
      case Action::Release:
        keys_.Release(m, source, stamp);
        break;
      case Action::Rewind: {
        assists_->Press(m, HostKey::Rewind, realNs_);
        f2Sample = device_.position();
        for (const int64_t end = realNs_ + a.holdNs; realNs_ < end;) {
          realNs_ += Ms(16);
          device_.RenderTo(realNs_);
          assists_->Step(realNs_);
        }
        releaseSample = device_.position();
        assists_->Release(m, HostKey::Rewind, realNs_);
        break;
      }
      case Action::Save:
        assists_->Press(m, HostKey::QuickSave, realNs_);
        break;
      case Action::Load:
        assists_->Press(m, HostKey::QuickLoad, realNs_);
        break;
      case Action::Look:
        looks.push_back({stamp, RunningGameState(m).value_or("no game"), assists_->assisted()});
        break;
      case Action::Stop:
        throw ProgramExit{0, {}};
    }
    return stamp;
  }

 private:
  void Advance(uint64_t cycle) {
    realNs_ = std::max(realNs_, run_.pacer().RealAt(cycle));
    device_.RenderTo(realNs_);
  }
  void DropSound(const Speaker& speaker, uint64_t from) override {
    device_.Drop(speaker, from);
    tones_->From(from);
    drops.push_back({Device::SampleAt(realNs_), m_.clock.now});
  }
  void Say(const std::string& message) override { said.push_back(message); }
  void ShowPast(const OverlayFrame&) override { ++pasts; }
  void ShowLive() override {}
  int64_t NowNs() const override { return realNs_; }

  Machine& m_;
  Session* session_ = nullptr;
  HeldKeys keys_{nullptr};
  PacedRun run_{nullptr};
  std::unique_ptr<Assists> assists_;
  Device device_;
  std::unique_ptr<ToneLog> tones_;
  int64_t realNs_ = Ms(1000);
  size_t next_ = 0;
};

// The entries of a tone log after its last "# from" line: START END FREQ.
struct Entry {
  uint64_t start = 0, end = 0;
  int freqHz = 0;
};
std::vector<Entry> EntriesAfterLastFrom(const fs::path& log) {
  std::ifstream in(log);
  std::vector<Entry> entries;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("# from")) entries.clear();
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    Entry e;
    words >> e.start >> e.end >> e.freqHz;
    entries.push_back(e);
  }
  return entries;
}

class AssistsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"DELVORIX.OVL", "DELVORIX.OV1"})
      fs::copy_file(fs::path(DELVORIX_BUILD_DIR) / name, folder_.path() / name);
  }

  struct Run {
    std::unique_ptr<Machine> m;
    std::unique_ptr<PlayingHost> host;
    std::vector<KeyEvent> keys;
    size_t copiesMost = 0;
    int status = 0;
  };
  Run Play(std::vector<Action> actions, Session::Options options = Session::DefaultOptions(),
           std::function<void(Machine&)> onWait = {},
           std::optional<SavedSession> start = std::nullopt) {
    Run run;
    run.m = std::make_unique<Machine>();
    run.m->speaker.timeline.KeepFrom(ToneTimeline::KeepNothingEnded);
    run.host = std::make_unique<PlayingHost>(*run.m, (folder_.path() / "tones.txt").string());
    run.host->actions = std::move(actions);
    Session session(*run.m, TheProgram(), *run.host, options);
    run.host->Use(&session);
    run.host->onWait = [&](Machine& m) {
      run.copiesMost = std::max(run.copiesMost, session.copies());
      if (onWait) onWait(m);
    };
    if (start) session.StartFrom(std::move(*start));
    run.m->host = &session;
    try {
      session.Run();
    } catch (const ProgramExit& e) {
      run.status = e.status;
      EXPECT_EQ(e.message, "");
    }
    run.keys = session.keys();
    run.host->CloseToneLog();
    return run;
  }

  TempFolder folder_{"assists"};
};

// The first game: level 1 begun, then left to its time limit; the initials, the table, and a
// second game begun with Y.
std::vector<Action> FirstGameToItsEnd() {
  std::vector<Action> keys;
  auto key = [&keys](double at, Key k) {
    keys.push_back(Hit(Action::Press, at, k));
    keys.push_back(Hit(Action::Release, at + 0.05, k));
  };
  key(8, Key{13, 28});
  key(8.5, ArrowLeft);
  key(195, *KeyFromName("a"));
  key(195.2, *KeyFromName("b"));
  key(195.4, *KeyFromName("c"));
  key(204, Key{' ', 57});
  key(206, *KeyFromName("y"));
  return keys;
}

std::vector<Action> Upto(const std::vector<Action>& keys, uint64_t to) {
  std::vector<Action> out;
  for (const Action& a : keys)
    if (a.at < to) out.push_back(a);
  return out;
}

// Holding the rewind key for two real seconds goes ten emulated seconds back, at five times
// real speed on the steps of the pictures; letting go plays on from the picture last shown,
// which is what the keys up to then give, and the game is marked assisted.
TEST_F(AssistsTest, HeldTheRewindGoesBackAtFiveTimesRealSpeedAndPlaysOnFromThePictureShown) {
  const std::vector<Action> keys = FirstGameToItsEnd();
  const uint64_t at = Seconds(60);
  std::vector<Action> actions = Upto(keys, at);
  actions.push_back(Do(Action::Rewind, at, Ms(2000)));
  actions.push_back(Do(Action::Look, at - Seconds(10) + 1));
  actions.push_back(Do(Action::Stop, at - Seconds(10) + 1));
  const Run rewound = Play(actions);
  ASSERT_EQ(rewound.host->looks.size(), 1u);
  EXPECT_GT(rewound.host->pasts, 100);  // a picture a step: 10 s at a twelfth of a second
  EXPECT_TRUE(rewound.host->looks[0].assisted);

  // Play went on from 50 s, on a step of the pictures: the look 1 cycle later finds the machine
  // there.
  std::vector<Action> plain = Upto(keys, at);
  plain.push_back(Do(Action::Look, at - Seconds(10) + 1));
  plain.push_back(Do(Action::Stop, at - Seconds(10) + 1));
  const Run straight = Play(plain);
  ASSERT_EQ(straight.host->looks.size(), 1u);
  EXPECT_EQ(rewound.host->looks[0].state, straight.host->looks[0].state);
  EXPECT_FALSE(straight.host->looks[0].assisted);
  // The timeline holds the keys up to then, and the rewind's own key is none of them.
  EXPECT_EQ(rewound.keys, straight.keys);
}

// The tune the game queues at a game's end lies seconds ahead of the game. Held the rewind key
// there: the device lets it go at once and sounds nothing while the past goes by. Once play goes
// on, the first tone heard is the first the game queued from that moment on (the tone log's
// first entry after its "# from"), at its moment. The same after a quick-load, and after a
// start from a save, whose replay queued the past.
TEST_F(AssistsTest, NoToneOfTheFutureLeftSoundsAndTheFirstAfterComesAtItsMoment) {
  const std::vector<Action> keys = FirstGameToItsEnd();
  uint64_t tune = 0;
  {
    std::vector<Action> plain = Upto(keys, Seconds(200));
    plain.push_back(Do(Action::Stop, Seconds(200)));
    Play(plain, Session::DefaultOptions(), [&](Machine& m) {
      const ToneTimeline& t = m.speaker.timeline;
      if (!tune && !t.empty() && t.back().endCycle > m.clock.now + Seconds(1)) tune = m.clock.now;
    });
  }
  ASSERT_GT(tune, Seconds(100)) << "no tune queued ahead at the game's end";
  const uint64_t at = tune + Seconds(0.1), saveAt = at - Seconds(10);

  std::vector<Action> rewind = Upto(keys, at);
  rewind.push_back(Do(Action::Rewind, at, Ms(1000)));
  rewind.push_back(Do(Action::Stop, at));
  std::vector<Action> load = Upto(keys, saveAt);
  load.push_back(Do(Action::Save, saveAt));
  for (const Action& a : Upto(keys, at))
    if (a.at >= saveAt) load.push_back(a);
  load.push_back(Do(Action::Load, at));
  load.push_back(Do(Action::Stop, at));
  SavedSession saved;
  for (const Action& a : Upto(keys, at)) saved.keys.push_back({a.at, a.key, a.kind == Action::Press});
  saved.end = at;

  struct Case {
    const char* what;
    const std::vector<Action>& actions;
    std::optional<SavedSession> start;
  };
  const Case cases[] = {
      {"rewind", rewind, std::nullopt},
      {"quick-load", load, std::nullopt},
      {"start from a save", {Do(Action::Stop, at + Seconds(5))}, saved},
  };
  constexpr int64_t Fade = Device::Rate / 200;  // a tone let go dies away within 5 ms
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Run run = Play(c.actions, Session::DefaultOptions(), {}, c.start);
    EXPECT_EQ(run.status, 0);
    const PlayingHost& host = *run.host;
    if (host.f2Sample >= 0) {
      EXPECT_EQ(host.device().FirstLoud(host.f2Sample + Fade, host.releaseSample), std::nullopt)
          << "a tone sounded while the past went by";
    }
    ASSERT_FALSE(host.drops.empty());
    const PlayingHost::Resume resumed = host.drops.back();
    const std::vector<Entry> after = EntriesAfterLastFrom(folder_.path() / "tones.txt");
    const auto first = std::find_if(after.begin(), after.end(), [](const Entry& e) { return e.freqHz > 0; });
    ASSERT_NE(first, after.end()) << "no tone after play went on";
    EXPECT_GE(first->start, resumed.at);
    const int64_t due = resumed.sample + Device::LatencySamples +
                        ScaleFloor(static_cast<int64_t>(first->start - resumed.at), Device::Rate,
                                   PitCyclesPerSecond);
    const auto heard = host.device().FirstLoud(resumed.sample + Fade);
    ASSERT_TRUE(heard.has_value());
    EXPECT_GE(*heard, due - 1) << "heard " << (due - *heard) << " samples early";
    EXPECT_LE(*heard, due + Device::Rate / 1000) << "heard " << (*heard - due) << " samples late";
  }
}

// The timeline keeps copies only as far back as a rewind may go: a long game holds a handful,
// and a rewind of the whole reach still lands exactly where the keys say.
TEST_F(AssistsTest, TheCopiesArePrunedToTheReachAndTheReachStaysWhole) {
  Session::Options options = Session::DefaultOptions();
  options.reachCycles = Seconds(10);
  options.copyEveryCycles = Seconds(1);
  const std::vector<Action> keys = FirstGameToItsEnd();
  const uint64_t at = Seconds(100), reach = at - Seconds(10);
  std::vector<Action> actions = Upto(keys, at);
  actions.push_back(Do(Action::Rewind, at, Ms(4000)));  // twice the reach's worth
  actions.push_back(Do(Action::Look, reach + 1));
  actions.push_back(Do(Action::Stop, reach + 1));
  const Run rewound = Play(actions, options);
  // The game's start, the one before the reach, a copy a second within it.
  EXPECT_LE(rewound.copiesMost, 13u);
  std::vector<Action> plain = Upto(keys, reach + 1);
  plain.push_back(Do(Action::Look, reach + 1));
  plain.push_back(Do(Action::Stop, reach + 1));
  const Run straight = Play(plain, options);
  ASSERT_EQ(rewound.host->looks.size(), 1u);
  ASSERT_EQ(straight.host->looks.size(), 1u);
  EXPECT_EQ(rewound.host->looks[0].state, straight.host->looks[0].state);
}

// The mark stays on the rewound game, and ends when the next game begins live.
TEST_F(AssistsTest, TheAssistedMarkEndsWhenTheNextGameBeginsLive) {
  const std::vector<Action> keys = FirstGameToItsEnd();
  std::vector<Action> actions = Upto(keys, Seconds(100));
  actions.push_back(Do(Action::Rewind, Seconds(100), Ms(200)));
  actions.push_back(Do(Action::Look, Seconds(110)));
  for (const Action& a : keys)
    if (a.at >= Seconds(110)) actions.push_back(a);
  actions.push_back(Do(Action::Look, Seconds(215)));
  actions.push_back(Do(Action::Stop, Seconds(215)));
  const Run run = Play(actions);
  ASSERT_EQ(run.host->looks.size(), 2u);
  EXPECT_TRUE(run.host->looks[0].assisted) << "the rewound game";
  EXPECT_NE(run.host->looks[1].state.find("Score=0\n"), std::string::npos)
      << "not in a new game: " << run.host->looks[1].state;
  EXPECT_FALSE(run.host->looks[1].assisted) << "the next game, begun live";
}

// F5 at the very moment of a key: the key is in the save, and a start from the save has it.
TEST_F(AssistsTest, AKeyPressedAtTheMomentOfTheSaveIsInIt) {
  const std::vector<Action> keys = FirstGameToItsEnd();
  const uint64_t at = Seconds(50);
  std::vector<Action> actions = Upto(keys, at);
  actions.push_back({Action::Press, at, ArrowRight, 0});
  actions.push_back(Do(Action::Save, at));
  actions.push_back({Action::Release, at + Seconds(0.5), ArrowRight, 0});
  actions.push_back(Do(Action::Stop, at + Seconds(1)));
  const Run run = Play(actions);
  EXPECT_EQ(run.host->said.back(), "saved delvorix-save-1.txt");
  const SavedSession saved = LoadSavedSession("delvorix-save-1.txt");
  ASSERT_FALSE(saved.keys.empty());
  EXPECT_EQ(saved.keys.back(), (KeyEvent{at, ArrowRight, true}));
  EXPECT_GT(saved.end, at);

  // Started from the save, the key is down at its end and comes up there.
  const Run loaded = Play({Do(Action::Stop, at + Seconds(1))}, Session::DefaultOptions(), {},
                          saved);
  const std::vector<KeyEvent>& back = loaded.keys;
  ASSERT_GE(back.size(), 2u);
  EXPECT_EQ(back[back.size() - 2], (KeyEvent{at, ArrowRight, true}));
  EXPECT_EQ(back.back(), (KeyEvent{saved.end, ArrowRight, false}));
}

// A pause of seventy seconds is one moment of play: held after it, the rewind passes over it
// at once and reaches the moves made before it; pressed in it, the first pictures are already
// the play before it. Play goes on from there as the keys up to then give.
TEST_F(AssistsTest, ARewindAfterALongPauseReachesTheMovesBeforeIt) {
  std::vector<Action> keys;
  auto key = [&keys](double at, Key k) {
    keys.push_back(Hit(Action::Press, at, k));
    keys.push_back(Hit(Action::Release, at + 0.05, k));
  };
  key(8, Key{13, 28});
  for (const double at : {50.0, 51.0, 52.0}) key(at, ArrowLeft);
  key(53, Key{'p', 25});
  key(130, Key{' ', 57});
  struct Case {
    const char* what;
    double at;
    int64_t holdMs;  // back five times as far, in play
    double after, before;
  };
  const Case cases[] = {
      {"after the pause", 132, 600, 50, 53},  // 2 s back to the pause, then 1 more
      {"in the pause", 100, 200, 51.5, 53},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Action> actions = Upto(keys, Seconds(c.at));
    actions.push_back(Do(Action::Rewind, Seconds(c.at), Ms(c.holdMs)));
    actions.push_back(Do(Action::Look, 0));  // where play went on
    actions.push_back(Do(Action::Stop, 0));
    const Run rewound = Play(actions);
    ASSERT_EQ(rewound.host->looks.size(), 1u);
    const uint64_t to = rewound.host->looks[0].at;
    EXPECT_GT(to, Seconds(c.after));
    EXPECT_LT(to, Seconds(c.before));

    std::vector<Action> plain = Upto(keys, to);
    plain.push_back(Do(Action::Look, to));
    plain.push_back(Do(Action::Stop, to));
    const Run straight = Play(plain);
    ASSERT_EQ(straight.host->looks.size(), 1u);
    EXPECT_EQ(rewound.host->looks[0].state, straight.host->looks[0].state);
  }
}

// Without a session the keys only say so, and play goes on untouched.
TEST_F(AssistsTest, WithoutASessionTheKeysSayWhy) {
  auto m = std::make_unique<Machine>();
  HeldKeys keys(nullptr);
  PacedRun run(nullptr);
  struct Told final : AssistsOutput {
    std::vector<std::string> said;
    int drops = 0;
    void DropSound(const Speaker&, uint64_t) override { ++drops; }
    void Say(const std::string& message) override { said.push_back(message); }
    void ShowPast(const OverlayFrame&) override {}
    void ShowLive() override {}
    int64_t NowNs() const override { return 0; }
  };
  struct Case {
    Assists::Without why;
    const char* said;
  };
  for (const Case c : {Case{Assists::Without::Off, "assists are off"},
                       Case{Assists::Without::Replay, "not in a replay"}}) {
    Told told;
    Assists assists(nullptr, c.why, keys, run, told);
    for (const HostKey key : {HostKey::Rewind, HostKey::QuickSave, HostKey::QuickLoad})
      EXPECT_TRUE(assists.Press(*m, key, 0));
    EXPECT_FALSE(assists.Press(*m, HostKey::Help, 0)) << "not an assist's key";
    EXPECT_FALSE(assists.rewinding());
    EXPECT_FALSE(assists.Release(*m, HostKey::Rewind, 0));
    EXPECT_EQ(told.said, std::vector<std::string>(3, c.said));
    EXPECT_EQ(told.drops, 0);
  }
}

}  // namespace
