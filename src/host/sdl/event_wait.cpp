#include "host/sdl/event_wait.h"

#include <SDL_syswm.h>
#include <dlfcn.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "host/session/pacing.h"

namespace {

// What SDL looks at besides the X connection (controllers plugged in, the input method) waits
// this long at most.
constexpr int64_t PumpEveryNs = 1'000'000'000;

}  // namespace

EventWait::EventWait(SDL_Window* window) : mainThread_(SDL_ThreadID()), pumpedNs_(RealNowNs()) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  // libX11 as SDL loaded it.
  xlib_ = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (!xlib_) return;
  eventsQueued_ = reinterpret_cast<decltype(eventsQueued_)>(dlsym(xlib_, "XEventsQueued"));
  const auto connection =
      reinterpret_cast<int (*)(struct _XDisplay*)>(dlsym(xlib_, "XConnectionNumber"));
  if (!eventsQueued_ || !connection) return;
  pushed_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (pushed_ < 0) return;
  display_ = info.info.x11.display;
  connection_ = connection(display_);
  SDL_AddEventWatch(&EventWait::Pushed, this);
}

EventWait::~EventWait() {
  if (own()) SDL_DelEventWatch(&EventWait::Pushed, this);
  if (pushed_ >= 0) close(pushed_);
  if (xlib_) dlclose(xlib_);
}

// Called for every event as it goes into the queue, on the thread that puts it there: before
// it is in the queue.
int EventWait::Pushed(void* self, SDL_Event*) {
  auto* wait = static_cast<EventWait*>(self);
  if (SDL_ThreadID() == wait->mainThread_) return 0;
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(wait->pushed_, &one, sizeof one);
  return 0;
}

void EventWait::Pump(int64_t realNs) {
  SDL_PumpEvents();
  pumpedNs_ = realNs;
}

void EventWait::Wait(int ms, bool controllers) {
  if (!own() || controllers) {
    SDL_WaitEventTimeout(nullptr, ms);
    return;
  }
  // What was sent since the last look is flushed, so that the server has it before the sleep,
  // and what came meanwhile taken in: events that a reply brought along wait in Xlib, out of
  // poll's sight. Mostly nothing was sent, and the look, two system calls, is not needed.
  // Read from Xlib's own fields, as its macros do: its functions take the display's lock.
  if (NextRequest(display_) != flushedAt_) {
    const bool queued = eventsQueued_(display_, QueuedAfterFlush) > 0;
    flushedAt_ = NextRequest(display_);
    if (queued) {
      Pump(RealNowNs());
      return;
    }
  } else if (QLength(display_) > 0) {
    Pump(RealNowNs());
    return;
  }
  pollfd fds[] = {{connection_, POLLIN, 0}, {pushed_, POLLIN, 0}};
  const int ready = poll(fds, 2, ms);
  const int64_t realNs = RealNowNs();
  if (ready > 0 && (fds[1].revents & POLLIN) != 0) {
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(pushed_, &count, sizeof count);
    // The event follows its watch into the queue: SDL's own wait, which that push wakes, sees
    // it arrive.
    SDL_WaitEventTimeout(nullptr, ms);
    pumpedNs_ = RealNowNs();
    return;
  }
  if (ready != 0 || realNs - pumpedNs_ >= PumpEveryNs) Pump(realNs);
}
