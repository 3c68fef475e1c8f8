#include <cstdio>
#include <exception>
#include <string>

#include "autoplay/autoplay_host.h"
#include "host/hosts.h"
#include "host/sdl/scaler.h"
#include "host/sdl/window_config.h"
#include "shell/startup.h"

namespace {

constexpr const char* kUsage =
    "usage: delvorix [--fullscreen] [--scale sharp|whole|nearest] [--record FILE | --replay FILE]\n"
    "                [--autoplay]\n"
    "       delvorix --headless SCRIPT [--wav FILE] [--autoplay]\n"
    "       delvorix --help | --version\n";

constexpr const char* kHelp =
    "\n"
    "With no options, plays the game in a window; its files are read and written in the\n"
    "current directory.\n"
    "  --fullscreen       start in fullscreen\n"
    "  --scale MODE       how the picture fills the window, kept at 4:3:\n"
    "                       sharp    whole multiples, then smoothed to fit (the default)\n"
    "                       whole    whole multiples only, black bars around\n"
    "                       nearest  plain nearest-neighbour scaling to fit\n"
    "  --record FILE      play in the window and write the session to FILE\n"
    "  --replay FILE      show a recorded session in the window at real speed\n"
    "  --autoplay         the computer plays, game after game; in the window any key hands\n"
    "                     the game back to you\n"
    "  --headless SCRIPT  run a session script with no window and no sound, as fast as possible\n"
    "  --wav FILE         with --headless: write everything the speaker played to FILE\n"
    "  --help             this text\n"
    "  --version          the version\n"
    "The window's size, place, fullscreen and scaling are remembered in\n"
    "$XDG_CONFIG_HOME/delvorix/window.conf (by default ~/.config/delvorix/window.conf).\n"
    "\n"
    "Keys of the game:\n"
    "  arrow keys, keypad 8 2 4 6  move the man, push a block\n"
    "  P                           pause\n"
    "  S                           sound off / on\n"
    "  R                           remove up to five blocks, for 3000 points\n"
    "  H                           the top ten\n"
    "  Q                           quit (asks Y/N)\n"
    "  Y, N                        the answer to a question\n"
    "  Enter                       the end of your initials in the top ten\n"
    "Keys of the window, which the game never sees:\n"
    "  Alt+Enter, F11              fullscreen / window\n"
    "  F10                         the next way of scaling\n"
    "  F12                         a screenshot, delvorix-NNN.png in the game's folder\n"
    "A game controller plays as the keys do:\n"
    "  d-pad, left stick           the arrow keys\n"
    "  A, B, X, Y                  Enter, Escape, N, Y\n"
    "  Start                       P (pause)\n"
    "When the window loses the focus during play, the game pauses (not in a replay).\n";

int Usage(const char* problem) {
  std::fprintf(stderr, "delvorix: %s\n%s(delvorix --help says more)\n", problem, kUsage);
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
      std::fputs(kHelp, stdout);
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
    } else if (arg == "--fullscreen") {
      window.fullscreen = true;
    } else if (arg == "--scale") {
      std::string name;
      if (!value(name)) return Usage("--scale needs sharp, whole or nearest");
      window.scale = ScaleModeNamed(name);
      if (!window.scale) return Usage(("no scaling is called " + name).c_str());
    } else {
      return Usage(("unknown option " + arg).c_str());
    }
  }
  if (!wav.empty() && headless.empty()) return Usage("--wav goes with --headless");
  if (!window.recordPath.empty() && !window.replayPath.empty())
    return Usage("--record and --replay do not go together");
  if (!headless.empty() && (!window.recordPath.empty() || !window.replayPath.empty() ||
                            window.fullscreen || window.scale))
    return Usage("--headless runs without a window");

  if (autoplay && !window.replayPath.empty()) return Usage("--autoplay does not go with --replay");
  if (autoplay) window.wrap = [](Host& inner) { return MakeAutoplay(inner); };

  window.configPath = WindowConfigPath();
  try {
    if (!headless.empty()) return RunHeadless(headless, wav, RunProgram, window.wrap);
    return RunWindow(window, RunProgram);
  } catch (const std::exception& e) {
    // Out of memory and the like: say so instead of aborting.
    std::fprintf(stderr, "delvorix: %s\n", e.what());
    return 3;
  }
}
