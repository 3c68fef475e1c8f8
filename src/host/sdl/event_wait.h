#pragma once
#include <SDL.h>

#include <cstdint>

// Waits for the window's next event at the cost of one system call. SDL's own wait looks at
// every source it has (the X connection four times over, the controllers' device monitors) on
// the way in and again on the way out: some twenty system calls each time the game waits, 18
// times a second. On X11 this waits on the X connection itself and has SDL look once, when the
// server sent something, or now and then for what comes from elsewhere (a controller plugged
// in). An event that another thread pushes into SDL's queue wakes it too. With a controller
// open, and off X11, SDL's own wait, which reads the controllers as it goes.
class EventWait {
 public:
  explicit EventWait(SDL_Window* window);
  ~EventWait();
  EventWait(const EventWait&) = delete;
  EventWait& operator=(const EventWait&) = delete;

  // Until SDL's queue may hold an event, or `ms` have passed.
  void Wait(int ms, bool controllers);
  // Whether it waits on the X connection itself.
  bool own() const { return display_ != nullptr && pushed_ >= 0; }

 private:
  static int Pushed(void* self, SDL_Event* event);
  void Pump(int64_t realNs);

  void* xlib_ = nullptr;
  struct _XDisplay* display_ = nullptr;
  int (*eventsQueued_)(struct _XDisplay*, int) = nullptr;
  // The X request numbered next when the connection was last flushed and read: while it stays
  // so, nothing was sent since, nor was a reply waited for, which would read events along.
  unsigned long flushedAt_ = 0;
  int connection_ = -1;
  int pushed_ = -1;  // readable when another thread pushed an event
  SDL_threadID mainThread_;
  int64_t pumpedNs_;
};
