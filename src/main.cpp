/*
 * Turns the command line into one run of the game, in a window or headless. Run collects the
 * options into a few locals and a WindowOptions, turns down combinations that contradict each
 * other, settles the folders, and then calls RunWindow or RunHeadless, whose result becomes the
 * exit status. The order matters: the working folder changes only after the checks have passed,
 * and paths typed on the command line are made absolute just before it does. A command line or
 * game folder that cannot be used ends with status 2, an exception that reaches main with 3.
 */
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "autoplay/autoplay_host.h"
#include "board/sprites.h"
#include "host/hosts.h"
#include "host/picture/icon.h"
#include "host/picture/scaler.h"
#include "host/sdl/window_config.h"
#include "pc/game_names.h"
#include "pc/machine.h"
#include "runtime/graphics.h"
#include "runtime/picture.h"
#include "shell/startup.h"
#include "system/folders.h"

namespace {

// Printed by --help on stdout and by Usage on stderr. Usage puts its closing hint straight after
// this text, so the last line must keep its newline.
constexpr const char* UsageText =
    "usage: delvorix [--fullscreen] [--scale sharp|whole|nearest] [--record FILE | --replay FILE\n"
    "                [--replay-outputs DIR]] [--volume 0..100]\n"
    "                [--autoplay [--autoplay-pace human|fast]] [--load FILE | --no-assists]\n"
    "                [--game-folder DIR [--make-game-folder]] [--pictures DIR]\n"
    "       delvorix --headless SCRIPT [--wav FILE] [--autoplay [--autoplay-pace human|fast]]\n"
    "                [--game-folder DIR [--make-game-folder]] [--pictures DIR]\n"
    "       delvorix --help | --version\n";

// Where the game's files are, said before the rest of the help.
constexpr const char* HelpText =
    "  --fullscreen       start in fullscreen\n"
    "  --scale MODE       how the picture fills the window, kept at 4:3:\n"
    "                       sharp    whole multiples, then smoothed to fit (the default)\n"
    "                       whole    the largest whole multiple of 640 x 480 that fits,\n"
    "                                black bars around\n"
    "                       nearest  plain nearest-neighbour scaling to fit\n"
    "  --record FILE      play in the window and write the session to FILE\n"
    "  --replay FILE      show a recorded session in the window at real speed; its shots and\n"
    "                     dumps are passed over\n"
    "  --replay-outputs DIR\n"
    "                     with --replay: write the session's shots and dumps into DIR, plain\n"
    "                     names only, never over a file that is there\n"
    "  --volume N         the sound's level, 0 (silent) to 100 (full, the default)\n"
    "  --load FILE        start from a save (F5 makes them): its session is replayed at once,\n"
    "                     then you play on from the moment it was saved\n"
    "  --no-assists       the original only: no rewinding (F2), saving (F5) or loading (F9)\n"
    "  --autoplay         the computer plays, game after game; in the window it is a demo, and\n"
    "                     any key hands the game to you\n"
    "  --autoplay-pace P  human: about three moves a second (the window's default); fast: as\n"
    "                     fast as the game takes keys (the default with --headless)\n"
    "  --headless SCRIPT  run a session script with no window and no sound, as fast as possible;\n"
    "                     its shots and dumps never write over the game's own files\n"
    "  --wav FILE         with --headless: write everything the speaker played to FILE\n"
    "  --game-folder DIR  the game's files (the top ten, F12's screenshots, a script's shots and\n"
    "                     dumps) in DIR instead of the current folder; the paths given here\n"
    "                     are still taken from the current folder\n"
    "  --make-game-folder with --game-folder: make DIR first when it is missing (the installed\n"
    "                     command asks for its own), once the other options are found good\n"
    "  --pictures DIR     read the picture files DELVORIX.OVL and DELVORIX.OV1 from DIR\n"
    "  --help             this text\n"
    "  --version          the version and the commit it was built from\n"
    "The window's size, place, fullscreen, scaling and volume are remembered in\n"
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
    "  F1                          how to play, over the paused game; any key closes it\n"
    "  F2 (held)                   rewind: play goes back, up to a minute but not into an\n"
    "                              earlier game; let go to play on from the picture shown\n"
    "  F5                          quick-save: delvorix-save-N.txt in the game's folder\n"
    "  F9                          quick-load: play on from the latest save\n"
    "  F7, F8                      volume down, up\n"
    "  Alt+Enter, F11              fullscreen / window\n"
    "  F10                         the next way of scaling\n"
    "  F12                         a screenshot, delvorix-NNN.png in the game's folder\n"
    "A game controller plays as the keys do:\n"
    "  d-pad, left stick           the arrow keys\n"
    "  A, B, X, Y                  Enter, Escape, N, Y\n"
    "  Start                       P (pause)\n"
    "When the window loses the focus during play, the game pauses (not in a replay).\n"
    "A game that was rewound or loaded enters the top ten as any other; the window's title\n"
    "says \"assisted\" for the rest of it. A save is a plain session script: --headless and\n"
    "--replay play it too.\n";

// Moves into the game folder, made first when asked (the installed command's is new on a
// player's first game), the paths of the command line made absolute first: they are the user's,
// from the folder they were typed in.
bool EnterGameFolder(const std::string& folder, bool make,
                     std::initializer_list<std::string*> paths) {
  // An empty path means the option was not given and has to stay empty, because Run still tells by
  // it which kind of run was asked for. Typed in /work, "out.wav" becomes /work/out.wav and names
  // the same file after the chdir below.
  for (std::string* path : paths) {
    std::error_code error;
    if (!path->empty()) *path = std::filesystem::absolute(*path, error).string();
  }
  std::error_code made;
  // The error code only keeps this call from throwing on a file system error. Whether it worked is
  // decided by chdir: a folder that could not be made cannot be entered either, and the message
  // then comes from there.
  if (make) std::filesystem::create_directories(folder, made);
  if (chdir(folder.c_str()) == 0) return true;
  std::fprintf(stderr, "delvorix: cannot enter the game folder %s: %s\n", folder.c_str(),
               std::strerror(errno));
  return false;
}

// The window's icon: the man, from the sprite sheet the game reads (in `pictureFolder`, else in
// the game folder), as the build draws the installed icons.
IconImage ProgramIcon(const std::string& pictureFolder) {
  constexpr int IconSize = 64;
  // A machine of its own, used just to have a screen to load the sheet on; it is gone when the
  // function returns.
  const auto m = std::make_unique<Machine>();
  GraphicsScreen(*m);
  const std::string sheet =
      pictureFolder.empty() ? SpriteSheetFileName : pictureFolder + "/" + SpriteSheetFileName;
  // With the sheet placed at 0, 0, the sprite table's coordinates can be used below without any
  // offset. A sheet that does not load gives an empty image, not an error, so a missing icon alone
  // does not end the program here.
  if (LoadPicture(*m, sheet, 0, 0) != 0) return {};
  const SpriteSpec& man = SpriteTable[SpriteMan];
  return DrawIcon(*m, man.x1, man.y1, man.x2, man.y2, IconSize);
}

// Returns the status for a bad command line, so that callers can write "return Usage(...)". The
// text is used only during the call, which is why a temporary string's c_str() may be passed.
int Usage(const char* problem) {
  std::fprintf(stderr, "delvorix: %s\n%s(delvorix --help says more)\n", problem, UsageText);
  return 2;
}

// Options are read from left to right and the first bad one ends the run. --version answers as
// soon as it is reached: "--version --bogus" prints the version, while "--bogus --version" is an
// error.
int Run(int argc, char** argv) {
  // Empty stands for "not given" in the checks further down, so an option given an empty argument
  // counts as absent there.
  std::string headless, wav, gameFolder;
  WindowOptions window;
  bool autoplay = false, help = false, makeGameFolder = false;
  // Has three states: empty until --autoplay-pace is read, so that the default can depend on the
  // kind of run, then true for human or false for fast.
  std::optional<bool> humanPace;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next argument and moves i past it, so the loop does not read it as an option.
    // Whatever comes next is taken, dashes or not: after "--wav --headless" the file is called
    // "--headless". At the end of the line it returns false and leaves `into` alone.
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    if (arg == "--help" || arg == "-h") {
      // Only noted here; an unknown option later on the line is still reported instead of the
      // help.
      help = true;
    } else if (arg == "--version") {
      std::printf("delvorix %s (commit %s)\n", DELVORIX_VERSION, DELVORIX_COMMIT);
      return 0;
    } else if (arg == "--headless") {
      if (!value(headless)) return Usage("--headless needs a script");
    } else if (arg == "--wav") {
      if (!value(wav)) return Usage("--wav needs a file");
    } else if (arg == "--record") {
      if (!value(window.recordPath)) return Usage("--record needs a file");
    } else if (arg == "--replay") {
      if (!value(window.replayPath)) return Usage("--replay needs a file");
    } else if (arg == "--replay-outputs") {
      if (!value(window.replayOutputs)) return Usage("--replay-outputs needs a folder");
    } else if (arg == "--game-folder") {
      if (!value(gameFolder)) return Usage("--game-folder needs a folder");
    } else if (arg == "--make-game-folder") {
      makeGameFolder = true;
    } else if (arg == "--pictures") {
      if (!value(window.pictureFolder)) return Usage("--pictures needs a folder");
    } else if (arg == "--autoplay") {
      autoplay = true;
    } else if (arg == "--autoplay-pace") {
      std::string pace;
      if (!value(pace) || (pace != "human" && pace != "fast"))
        return Usage("--autoplay-pace needs human or fast");
      humanPace = pace == "human";
    } else if (arg == "--volume") {
      std::string level;
      int percent = -1;
      if (!value(level)) return Usage("--volume needs a number from 0 to 100");
      // from_chars skips no leading spaces and stops at the first character that does not fit, so
      // the end has to be compared too: "50%" reads 50 but stops before the "%" and is refused.
      // "101" reads whole and fails the range, and a number too big for an int sets the error.
      const auto [end, error] = std::from_chars(level.data(), level.data() + level.size(), percent);
      if (error != std::errc{} || end != level.data() + level.size() || percent < 0 ||
          percent > 100)
        return Usage("--volume needs a number from 0 to 100");
      window.volume = percent;
    } else if (arg == "--load") {
      if (!value(window.loadPath)) return Usage("--load needs a save");
    } else if (arg == "--no-assists") {
      window.assists = false;
    } else if (arg == "--fullscreen") {
      window.fullscreen = true;
    } else if (arg == "--scale") {
      std::string name;
      if (!value(name)) return Usage("--scale needs sharp, whole or nearest");
      window.scale = ScaleModeNamed(name);
      // A name that is not known leaves the scale unset. A set scale later also shows the headless
      // check that --scale was given.
      if (!window.scale) return Usage(("no scaling is called " + name).c_str());
    } else {
      return Usage(("unknown option " + arg).c_str());
    }
  }
  // Comes before the checks of combinations, so help is shown even for options that do not go
  // together.
  if (help) {
    // After the rest of the line, which may name the game folder (the installed command does).
    std::fputs(UsageText, stdout);
    // The folder is shown as it was typed; nothing has been made or entered yet.
    std::printf(
        "\nWith no options, plays the game in a window; its files are read and written in\n%s.\n",
        gameFolder.empty() ? "the current directory" : gameFolder.c_str());
    std::fputs(HelpText, stdout);
    return 0;
  }
  // From here to the folder defaults, combinations are checked and nothing on disk is touched, so
  // a refused command line leaves no new game folder behind.
  if (makeGameFolder && gameFolder.empty())
    return Usage("--make-game-folder goes with --game-folder");
  if (!wav.empty() && headless.empty()) return Usage("--wav goes with --headless");
  if (!window.recordPath.empty() && !window.replayPath.empty())
    return Usage("--record and --replay do not go together");
  if (!window.loadPath.empty() && !window.assists)
    return Usage("--load and --no-assists do not go together");
  if (!window.loadPath.empty() && !window.replayPath.empty())
    return Usage("--load and --replay do not go together");
  // --replay-outputs needs no mention here: --replay is refused with --headless, and the next
  // check refuses --replay-outputs without --replay.
  if (!headless.empty() &&
      (!window.recordPath.empty() || !window.replayPath.empty() || window.fullscreen ||
       window.scale || window.volume || !window.loadPath.empty() || !window.assists))
    return Usage("--headless runs without a window");

  if (!window.replayOutputs.empty() && window.replayPath.empty())
    return Usage("--replay-outputs goes with --replay");
  if (autoplay && !window.replayPath.empty()) return Usage("--autoplay does not go with --replay");
  if (autoplay && !window.loadPath.empty()) return Usage("--autoplay does not go with --load");
  // Asks whether the option was given, not what it holds: "--autoplay-pace fast" stores false and
  // still needs --autoplay.
  if (humanPace && !autoplay) return Usage("--autoplay-pace goes with --autoplay");
  // Where the system keeps the player's files and the game's pictures when the command line
  // does not say (on Windows; on Linux the folder started in, as ./run sets it up).
  if (gameFolder.empty() && headless.empty()) gameFolder = DefaultGameFolder();
  // Filled in before the move below, so that a default folder is made absolute along with the
  // paths that were typed.
  if (window.pictureFolder.empty()) window.pictureFolder = DefaultPictureFolder();
  // Each path option used after this point has to be in this list; one left out would be looked
  // for in the game folder instead of where the user typed it. With no game folder the process
  // stays put and the paths remain as they are.
  if (!gameFolder.empty() &&
      !EnterGameFolder(gameFolder, makeGameFolder,
                       {&headless, &wav, &window.recordPath, &window.replayPath,
                        &window.replayOutputs, &window.pictureFolder, &window.loadPath}))
    return 2;
  if (autoplay) {
    // A demo in the window is for watching; flat out there is nobody to watch.
    const bool human = humanPace.value_or(headless.empty());
    // An explicit pace wins. Without one, an empty `headless` gives the human pace in the window,
    // and a script gives the default PlayerOptions.
    PlayerOptions player = human ? HumanPace() : PlayerOptions{};
    player.pictureFolder = window.pictureFolder;
    // The player is captured by copy because the function is called after this block has ended.
    // Both kinds of run receive the wrapper, but the demo flag below is not handed to RunHeadless.
    window.wrap = [player](Host& inner) { return MakeAutoplay(inner, player); };
    window.demo = true;
  }

  window.configPath = WindowConfigPath();
  window.program = &TheProgram();
  // Used by the headless run alone, but built after the move, so that the picture folder is
  // already absolute if a game folder was entered.
  std::vector<std::string> guarded = {window.configPath};
  if (!window.pictureFolder.empty()) {
    for (const char* name : PictureFileNames) guarded.push_back(window.pictureFolder + "/" + name);
  }
  // A function and not an image, so the sheet is loaded only if the window asks for it; a headless
  // run is not given it. It keeps its own copy of the folder's name.
  window.icon = [folder = window.pictureFolder] { return ProgramIcon(folder); };
  if (!headless.empty())
    return RunHeadless(headless, wav, RunProgram, window.wrap, guarded, window.pictureFolder);
  return RunWindow(window, RunProgram);
}

}  // namespace

// Whatever fails, even in reading the command line, ends with a word and not an exception's name.
int main(int argc, char** argv) {
  // The two out-of-memory types derive from std::exception, so their handlers must stand before
  // the general one or they would never be reached.
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    // A fixed text, with nothing to format or allocate when memory has just run out.
    std::fputs("delvorix: out of memory\n", stderr);
    return 3;
  } catch (const std::length_error&) {
    std::fputs("delvorix: out of memory\n", stderr);  // a size beyond what can be held
    return 3;
  } catch (const std::exception& e) {
    // Anything else: say so in words instead of aborting.
    std::fprintf(stderr, "delvorix: cannot go on (%s)\n", e.what());
    return 3;
  } catch (...) {
    // What lands here is not a std::exception, so there is no what() to show.
    std::fputs("delvorix: cannot go on\n", stderr);
    return 3;
  }
}
