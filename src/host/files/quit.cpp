#include "host/files/quit.h"

#include <atomic>

#include "pc/stop.h"
#include "runtime/graphics.h"

namespace {

// Lock-free, so safe in a handler, and seen by the main thread whichever thread took the signal.
std::atomic<bool> quitRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void NoteQuit(int) { quitRequested.store(true, std::memory_order_relaxed); }

// Leaves a signal alone that the parent chose to ignore (a job started in the background).
bool Catch(int signal, struct sigaction& old) {
  if (sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) return false;
  struct sigaction now {};
  now.sa_handler = NoteQuit;
  sigemptyset(&now.sa_mask);
  now.sa_flags = SA_RESTART;  // reads and writes in progress carry on undisturbed
  return sigaction(signal, &now, nullptr) == 0;
}

}  // namespace

QuitSignals::QuitSignals() {
  quitRequested.store(false, std::memory_order_relaxed);
  caughtInt_ = Catch(SIGINT, oldInt_);
  caughtTerm_ = Catch(SIGTERM, oldTerm_);
  caughtHup_ = Catch(SIGHUP, oldHup_);
}

QuitSignals::~QuitSignals() {
  if (caughtInt_) sigaction(SIGINT, &oldInt_, nullptr);
  if (caughtTerm_) sigaction(SIGTERM, &oldTerm_, nullptr);
  if (caughtHup_) sigaction(SIGHUP, &oldHup_, nullptr);
}

bool QuitRequested() { return quitRequested.load(std::memory_order_relaxed); }

void QuitProgram(Machine& m) {
  TextScreen(m);
  EndProgram(0);
}
