#pragma once
// Runs a shell command line to its end and keeps what it printed.
#include <sys/wait.h>

#include <cstdio>
#include <string>

struct Ran {
  int status = -1;  // the exit status; -1 when it did not exit by itself
  std::string out;  // stdout, and stderr too when the command line says 2>&1
};

inline Ran RunCommand(const std::string& command) {
  Ran r;
  std::FILE* p = popen(command.c_str(), "r");
  if (!p) return r;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) r.out.append(buffer, n);
  const int raw = pclose(p);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

// One word for the shell, whatever is in it.
inline std::string ShellQuoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The same, with what it printed on stderr in `out` as well.
inline Ran RunShell(const std::string& command) { return RunCommand(command + " 2>&1"); }
