#include <cstdio>
#include <exception>
#include <string>

#include "autoplay/autoplay_host.h"
#include "host/hosts.h"
#include "shell/startup.h"

namespace {

constexpr const char* kUsage =
    "usage: delvorix [--record FILE | --replay FILE] [--autoplay]\n"
    "       delvorix --headless SCRIPT [--wav FILE] [--autoplay]\n"
    "\n"
    "With no options, plays the game in a window; its files are read and written in the\n"
    "current directory.\n"
    "  --headless SCRIPT  run a session script with no window and no sound, as fast as possible\n"
    "  --wav FILE         with --headless: write everything the speaker played to FILE\n"
    "  --record FILE      play in the window and write the session to FILE\n"
    "  --replay FILE      show a recorded session in the window at real speed\n"
    "  --autoplay         the computer plays, game after game; in the window any key hands\n"
    "                     the game back to you\n"
    "  --help, --version\n";

int Usage(const char* problem) {
  std::fprintf(stderr, "delvorix: %s\n%s", problem, kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string headless, wav;
  WindowOptions window;
  bool autoplay = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--version") {
      std::printf("delvorix %s\n", DELVORIX_VERSION);
      return 0;
    } else if (arg == "--headless") {
      if (!value(headless)) return Usage("--headless needs a script");
    } else if (arg == "--wav") {
      if (!value(wav)) return Usage("--wav needs a file");
    } else if (arg == "--record") {
      if (!value(window.recordPath)) return Usage("--record needs a file");
    } else if (arg == "--replay") {
      if (!value(window.replayPath)) return Usage("--replay needs a file");
    } else if (arg == "--autoplay") {
      autoplay = true;
    } else {
      return Usage(("unknown option " + arg).c_str());
    }
  }
  if (!wav.empty() && headless.empty()) return Usage("--wav goes with --headless");
  if (!window.recordPath.empty() && !window.replayPath.empty())
    return Usage("--record and --replay do not go together");
  if (!headless.empty() && (!window.recordPath.empty() || !window.replayPath.empty()))
    return Usage("--headless runs without a window");

  if (autoplay && !window.replayPath.empty()) return Usage("--autoplay does not go with --replay");
  if (autoplay) window.wrap = [](Host& inner) { return MakeAutoplay(inner); };

  try {
    if (!headless.empty()) return RunHeadless(headless, wav, RunProgram, window.wrap);
    return RunWindow(window, RunProgram);
  } catch (const std::exception& e) {
    // Out of memory and the like: say so instead of aborting.
    std::fprintf(stderr, "delvorix: %s\n", e.what());
    return 3;
  }
}
