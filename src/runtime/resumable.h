#pragma once
#include <memory>
#include <string>
#include <vector>

struct Machine;

// The program's whole state at a moment between two of its steps: the machine and the game, as
// plain values. What is in it belongs to the program; the hosts only keep it and hand it back.
class ProgramCopy {
 public:
  virtual ~ProgramCopy() = default;
};

// Makes a copy of the program as it is now; only called while the program is between steps.
class ProgramCopier {
 public:
  virtual ~ProgramCopier() = default;
  virtual std::shared_ptr<const ProgramCopy> Copy() const = 0;
};

// Told of every moment at which the program could be copied and go on from the copy later.
class StepWatch {
 public:
  virtual ~StepWatch() = default;
  // `gameStarts`: a new game begins here.
  virtual void Between(const Machine& m, bool gameStarts, const ProgramCopier& copier) = 0;
};

// A program that can go on from a copy of itself.
class Resumable {
 public:
  virtual ~Resumable() = default;
  // Runs the program on `m` until it ends (returns, or throws ProgramExit): from its start when
  // `from` is null, else from a copy it made, whose machine state replaces m's (the host and
  // what m is hooked to stay). `watch`, when given, is told of every moment between two steps.
  virtual void Run(Machine& m, const ProgramCopy* from, StepWatch* watch) const = 0;
  // The files of the current folder the program reads, and those it also writes: these are
  // part of its state as much as the machine is.
  virtual std::vector<std::string> FilesRead() const = 0;
  virtual std::vector<std::string> FilesWritten() const = 0;
};
