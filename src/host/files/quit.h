#pragma once
#include <csignal>

struct Machine;

// Ctrl+C (SIGINT), SIGTERM and SIGHUP (the terminal closed) end the program as the quit question
// answered Y does. The handler only notes the request; the hosts look at it whenever the game
// waits, so whatever the game does between two waits (writing the score file) is finished first,
// and a score being initialled is written before the end.
class QuitSignals {
 public:
  QuitSignals();   // catches the three, except one that was set to be ignored
  ~QuitSignals();  // puts back what was there before
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

 private:
  struct sigaction oldInt_ {};
  struct sigaction oldTerm_ {};
  struct sigaction oldHup_ {};
  bool caughtInt_ = false, caughtTerm_ = false, caughtHup_ = false;
};

bool QuitRequested();  // a signal came since the QuitSignals were set up

// The end that a quit takes from anywhere: the cleared text screen, then exit status 0.
[[noreturn]] void QuitProgram(Machine& m);
