// The window's audio device rests while nothing sounds: paused once the last tone (and its fade)
// has been rendered, playing again as soon as a new tone is handed over, before that tone starts.
// Each test runs both ways of resting (parking the callback, holding the device lock).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <thread>

#include "host/sdl/audio.h"
#include "host/sdl/leak_guard.h"
#include "host/session/pacing.h"
#include "pc/clock.h"
#include "pc/speaker.h"

namespace {

constexpr uint64_t CyclesPerMs = PitHz / 1000;

class AudioRest : public testing::TestWithParam<AudioOut::RestBy> {
 protected:
  void SetUp() override {
    // The dummy driver takes buffers at the pace of a real card, without one.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    audio_ = AudioOut::Open(speaker_, GetParam());
    if (!audio_) GTEST_SKIP() << "no dummy audio driver: " << SDL_GetError();
    pacer_.Anchor(RealNowNs(), 0);
  }
  void TearDown() override {
    audio_.reset();
    const SystemLibraryAllocations down;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  uint64_t CycleNow() const { return pacer_.CycleAt(RealNowNs()); }
  void Feed() { audio_->Feed(speaker_, pacer_, RealNowNs(), false); }
  // A tone of `ms` from the emulated now, as the game queues one.
  void Queue(uint64_t ms) {
    const uint64_t now = CycleNow();
    speaker_.timeline.Append({now, now + ms * CyclesPerMs, 440}, now);
  }
  // Feeds as the window does, every few ms, until the device rests or 10 s have gone; false
  // when it never rested. It must not rest before the last tone has been rendered.
  bool FeedUntilResting() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      Feed();
      if (audio_->status() == SDL_AUDIO_PAUSED) {
        EXPECT_GE(audio_->rendered(), audio_->lastToneEnd()) << "rested before the tone ended";
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  // Looks every few ms until `done`, for 10 s at most.
  template <typename Done>
  static bool WaitUntil(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  Speaker speaker_;
  Pacer pacer_;
  std::unique_ptr<AudioOut> audio_;
};

TEST_P(AudioRest, PausedInSilenceAndPlayingAheadOfEachTone) {
  EXPECT_EQ(audio_->status(), SDL_AUDIO_PAUSED) << "opened with nothing queued";
  Feed();
  EXPECT_EQ(audio_->status(), SDL_AUDIO_PAUSED) << "woke with nothing to play";

  // Two tones with a silence between: the device wakes for each before it starts, and rests
  // after each has ended.
  for (int tone = 0; tone < 2; ++tone) {
    const int64_t before = audio_->rendered();
    Queue(30);
    Feed();
    EXPECT_EQ(audio_->status(), SDL_AUDIO_PLAYING) << "tone " << tone;
    const int64_t start = audio_->lastToneEnd() - 30 * AudioOut::SampleRate / 1000;
    // Resting, the device stood at `before`; it goes on from there, ahead of the tone.
    EXPECT_GT(start, before) << "tone " << tone << " starts before the device woke";
    ASSERT_TRUE(FeedUntilResting()) << "tone " << tone << ": never paused after it";
  }
}

// The window feeds 18 times a second; between two feeds the device's thread stops by itself
// once the tone has died away, and the next tone's feed sets it going again.
TEST_P(AudioRest, BetweenFeedsTheThreadSleepsOnceTheToneHasDiedAway) {
  if (GetParam() == AudioOut::RestBy::Holding) GTEST_SKIP() << "held, the thread never sleeps";
  for (int tone = 0; tone < 2; ++tone) {
    Queue(30);
    Feed();
    ASSERT_TRUE(WaitUntil([&] { return audio_->parked(); })) << "tone " << tone << ": never slept";
    EXPECT_GE(audio_->rendered(), audio_->lastToneEnd()) << "tone " << tone;
    EXPECT_TRUE(WaitUntil([&] { return audio_->parked(); })) << "tone " << tone << ": woke alone";
  }
  Queue(30);
  Feed();
  EXPECT_TRUE(WaitUntil([&] { return audio_->rendered() >= audio_->lastToneEnd(); }))
      << "the tone's feed left it asleep";
}

TEST_P(AudioRest, StaysAwakeWhileTonesFollowOneAnother) {
  // A tune of five notes queued at once: no rest between them.
  for (int note = 0; note < 5; ++note) {
    const uint64_t start = CycleNow() + note * 20 * CyclesPerMs;
    speaker_.timeline.Append({start, start + 20 * CyclesPerMs, 300 + 50 * note}, CycleNow());
  }
  Feed();
  const int64_t end = audio_->lastToneEnd();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (audio_->rendered() < end && std::chrono::steady_clock::now() < deadline) {
    ASSERT_EQ(audio_->status(), SDL_AUDIO_PLAYING) << "rested inside the tune";
    Feed();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(FeedUntilResting());
}

// Play went back in time: a long tone handed over is let go, and the device rests long before
// that tone would have ended; what starts from the moment given is still heard.
TEST_P(AudioRest, DroppedTonesAreNotHeard) {
  Queue(3000);
  Feed();
  const int64_t end = audio_->lastToneEnd();
  ASSERT_TRUE(WaitUntil([&] { return audio_->rendered() > end - 2 * AudioOut::SampleRate; }));
  audio_->DropQueued(speaker_, CycleNow() + 1);
  EXPECT_TRUE(FeedUntilResting()) << "the device played on";
  EXPECT_LT(audio_->rendered(), end - AudioOut::SampleRate) << "the dropped tone was heard out";

  // Queued for later, and let go from a moment before it: it is still to be heard.
  const uint64_t later = CycleNow() + 100 * CyclesPerMs;
  speaker_.timeline.Append({later, later + 30 * CyclesPerMs, 440}, CycleNow());
  audio_->DropQueued(speaker_, later - 1);
  Feed();
  EXPECT_EQ(audio_->status(), SDL_AUDIO_PLAYING);
  EXPECT_TRUE(FeedUntilResting());
}

// The window's thread at the device from every side while the device's thread rests and wakes
// between tones a few ms long: neither ever waits for the other while that one waits too. A
// freeze is the failure; the guard's minute is far beyond what the work takes.
TEST_P(AudioRest, NeitherThreadWaitsForTheOtherWhileItWaits) {
  std::atomic<bool> done{false};
  std::thread watch([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!done) {
      std::fprintf(stderr, "the window's thread and the device's froze\n");
      std::_Exit(1);
    }
  });
  std::mt19937 random(7);
  for (int round = 0; round < 400; ++round) {
    switch (random() % 5) {
      case 0:
      case 1:
        Queue(1 + random() % 4);
        Feed();
        break;
      case 2:
        audio_->DropQueued(speaker_, CycleNow());
        break;
      case 3:
        audio_->SetVolume(static_cast<int>(random() % 101));
        break;
      default:
        EXPECT_GE(audio_->rendered(), 0);
        break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
  }
  EXPECT_TRUE(FeedUntilResting());
  done = true;
  watch.join();
}

INSTANTIATE_TEST_SUITE_P(BothWays, AudioRest,
                         testing::Values(AudioOut::RestBy::Parking, AudioOut::RestBy::Holding),
                         [](const testing::TestParamInfo<AudioOut::RestBy>& info) {
                           return info.param == AudioOut::RestBy::Parking ? "Parking" : "Holding";
                         });

}  // namespace
