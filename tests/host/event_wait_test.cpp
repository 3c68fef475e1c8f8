#include "host/sdl/event_wait.h"

// Before Xlib, whose macros (None) would clash with it.
#include <gtest/gtest.h>
// clang-format off
#include <SDL.h>
#include <SDL_syswm.h>
// clang-format on
#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "host/sdl/leak_guard.h"

namespace {

// Far longer than any test waits for: a wait that sleeps past its event is seen by the time.
constexpr int LongWaitMs = 60'000;
constexpr auto Deadline = std::chrono::seconds(30);

struct WindowCloser {
  void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
};

// A window of its own on the X server, with nothing in SDL's queue yet.
class EventWaitOnAWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (DISPLAY is not set)";
    const SystemLibraryAllocations setUp;
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    window_.reset(SDL_CreateWindow("wait", 0, 0, 64, 64, SDL_WINDOW_HIDDEN));
    ASSERT_TRUE(window_) << SDL_GetError();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(window_.get(), &info));
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    xWindow_ = info.info.x11.window;
    display_ = info.info.x11.display;
    // What the server sends of the window's making, all of it before the reply to a sync.
    xlib_ = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(xlib_, nullptr);
    sync_ = reinterpret_cast<int (*)(Display*, Bool)>(dlsym(xlib_, "XSync"));
    ASSERT_NE(sync_, nullptr);
    sync_(display_, False);
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  void TearDown() override {
    window_.reset();
    SDL_Quit();
    if (xlib_) dlclose(xlib_);
  }

  // Waits of a minute each until SDL's queue holds an event that `is`, for half a minute at
  // most. Nothing else comes meanwhile, so that one wait is enough, and it is over long before
  // its minute is.
  template <typename Is>
  static void WaitFor(EventWait& wait, Is is, const char* what) {
    const auto start = std::chrono::steady_clock::now();
    int waits = 0;
    bool found = false;
    while (!found && std::chrono::steady_clock::now() - start < Deadline) {
      wait.Wait(LongWaitMs, false);
      ++waits;
      // Only what the wait had SDL take in: polling would look at the sources itself.
      for (SDL_Event e; SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1;)
        found = found || is(e);
    }
    EXPECT_TRUE(found) << what;
    EXPECT_EQ(waits, 1) << what;
    EXPECT_LT(std::chrono::steady_clock::now() - start, Deadline) << what << ": slept past it";
  }

  std::unique_ptr<SDL_Window, WindowCloser> window_;
  Window xWindow_ = 0;
  Display* display_ = nullptr;
  void* xlib_ = nullptr;
  int (*sync_)(Display*, Bool) = nullptr;
};

// What the close button does: the window manager's request to close, sent through the server.
void SendClose(void* xlib, Display* d, Window w) {
  const auto intern =
      reinterpret_cast<Atom (*)(Display*, const char*, Bool)>(dlsym(xlib, "XInternAtom"));
  const auto send = reinterpret_cast<Status (*)(Display*, Window, Bool, long, XEvent*)>(
      dlsym(xlib, "XSendEvent"));
  const auto flush = reinterpret_cast<int (*)(Display*)>(dlsym(xlib, "XFlush"));
  ASSERT_TRUE(intern && send && flush);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = intern(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(intern(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  send(d, w, False, NoEventMask, &e);
  flush(d);
}

bool IsClose(const SDL_Event& e) {
  return e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE;
}

// A message from the server wakes the wait: one that comes while it waits, from another client
// as a window manager's would, and one that a round trip of the window's own connection (as
// presenting makes) has read along already, out of sight of a wait on the connection alone.
TEST_F(EventWaitOnAWindow, AMessageFromTheServerWakesItAlsoWhenAReplyReadItAlong) {
  {
    EventWait wait(window_.get());
    ASSERT_TRUE(wait.own()) << "waits as SDL does";
    std::thread manager([&] {
      const auto open = reinterpret_cast<Display* (*)(const char*)>(dlsym(xlib_, "XOpenDisplay"));
      const auto close = reinterpret_cast<int (*)(Display*)>(dlsym(xlib_, "XCloseDisplay"));
      Display* other = open && close ? open(nullptr) : nullptr;
      ASSERT_NE(other, nullptr);
      SendClose(xlib_, other, xWindow_);
      close(other);
    });
    WaitFor(wait, IsClose, "from another client");
    manager.join();
  }
  {
    EventWait wait(window_.get());
    SendClose(xlib_, display_, xWindow_);
    sync_(display_, False);
    WaitFor(wait, IsClose, "read along");
  }
}

// A key that another thread puts into SDL's queue (the tests' keyboard) wakes it too.
TEST_F(EventWaitOnAWindow, AnEventPushedByAnotherThreadWakesIt) {
  EventWait wait(window_.get());
  ASSERT_TRUE(wait.own());
  std::thread pusher([] {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_LEFT;
    SDL_PushEvent(&e);
  });
  WaitFor(
      wait,
      [](const SDL_Event& e) {
        return e.type == SDL_KEYDOWN && e.key.keysym.scancode == SDL_SCANCODE_LEFT;
      },
      "pushed");
  pusher.join();
}

}  // namespace
