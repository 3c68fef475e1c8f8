// Windows' event wait: SDL's own, which sleeps in the message queue.
#include "host/sdl/event_wait.h"

EventWait::EventWait(SDL_Window*) : mainThread_(SDL_ThreadID()), pumpedNs_(0) {}

EventWait::~EventWait() = default;

int EventWait::Pushed(void*, SDL_Event*) { return 0; }

void EventWait::Pump(int64_t realNs) {
  SDL_PumpEvents();
  pumpedNs_ = realNs;
}

void EventWait::Wait(int ms, bool) { SDL_WaitEventTimeout(nullptr, ms); }
