#pragma once
#include <csignal>

struct Machine;

// Ctrl+C (SIGINT) and SIGTERM end the program as the quit question answered Y does. The handler
// only notes the request; the hosts look at it whenever the game waits, so whatever the game
// does between two waits (writing the score file) is finished first.
class QuitSignals {
 public:
  QuitSignals();   // catches both signals, except one that was set to be ignored
  ~QuitSignals();  // puts back what was there before
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

 private:
  struct sigaction oldInt_ {};
  struct sigaction oldTerm_ {};
  bool caughtInt_ = false, caughtTerm_ = false;
};

bool QuitRequested();  // a signal came since the QuitSignals were set up

// The end that a quit takes from anywhere: the cleared text screen, then exit status 0.
[[noreturn]] void QuitProgram(Machine& m);
