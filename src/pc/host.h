#pragma once
#include <cstdint>

struct Machine;

// What runs the emulated PC: a window paced to real time, or a script run flat out.
class Host {
 public:
  virtual ~Host() = default;
  // Lets emulated time run from m.clock.now towards `until`. Input that happens meanwhile is
  // delivered with KeyDown/KeyUp stamped in [now, until]; the host returns the emulated time it
  // stopped at: `until`, or the stamp of an event it just delivered. Pacing, presenting the
  // shown page and feeding the audio device happen here. May throw ProgramExit.
  virtual uint64_t RunUntil(Machine& m, uint64_t until) = 0;

  // The game folder may be shared with other copies of the game running at the same time. The
  // game looks at and updates its score file only between these two calls: a host whose folder
  // is a copy (the page's storage, shared by its tabs) brings in what the others stored and
  // keeps them out until the end, then stores what changed. Other hosts share the folder itself.
  virtual void BeginSharedFiles(Machine&) {}
  virtual void EndSharedFiles(Machine&) {}
  // Between the two, another copy of the game may hold the files for a moment; while this one
  // waits, it asks here between tries, with emulated time standing still: the host answers its
  // window meanwhile. False when the program is to end (the window closed, a signal): the wait
  // gives up.
  virtual bool WhileFilesBusy(Machine&) { return true; }
  // A replay (a rewind's, a load's) runs flat out, for a while when it is long: it asks here
  // now and then, and the host answers its window meanwhile. False when the program is to end
  // (the window closed, a signal): the replay stops and the program ends.
  virtual bool WhileReplaying(Machine&) { return true; }
};
