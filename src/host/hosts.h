#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Host;
struct IconImage;  // host/icon.h
class Resumable;
struct Machine;
enum class ScaleMode : uint8_t;  // host/scaler.h

// Seats something at a host's keyboard (the autoplayer): given the host, the host to run on.
using HostWrap = std::function<std::unique_ptr<Host>(Host& inner)>;

// The program proper: runs on the machine until it ends (returns, or throws ProgramExit).
using GameMain = std::function<void(Machine&)>;

// Runs a session script with no window and no audio, as fast as possible, reading it as it
// goes. `wavPath`, when not empty, receives everything the speaker played. The script's shots
// and dumps never write over the game's own files, nor over `guarded`. Returns the exit status.
// `pictureFolder`, when not empty, is where the picture files are read from.
int RunHeadless(const std::string& scriptPath, const std::string& wavPath, const GameMain& game,
                const HostWrap& wrap = {}, const std::vector<std::string>& guarded = {},
                const std::string& pictureFolder = {});

struct WindowOptions {
  std::string recordPath;  // write the session as a script
  std::string replayPath;  // play a recorded session instead of the keyboard
  // Where the replay's shots and dumps go (plain names, never over a file that is there);
  // empty: they are passed over.
  std::string replayOutputs;
  HostWrap wrap;                    // the autoplayer, when it plays
  std::optional<ScaleMode> scale;   // how the picture fills the window; none: as last time
  bool fullscreen = false;          // start in fullscreen, whatever last time said
  std::optional<int> volume;        // 0..100; none: as last time
  bool demo = false;                // the computer plays (wrap): the window says so
  std::function<IconImage()> icon;  // the window's icon, drawn once the window is open
  // The program as it can go on from a copy of itself: with it, the window rewinds (F2),
  // saves (F5) and loads (F9), unless `assists` is off; none: `game` plays, without those.
  const Resumable* program = nullptr;
  bool assists = true;
  std::string loadPath;  // start from this save: replayed flat out, then played on
  // Where the window's place and looks are remembered between runs (WindowConfigPath());
  // empty: nowhere, the defaults every time.
  std::string configPath;
  std::string pictureFolder;  // where the picture files are read from; empty: the game folder
};

// Runs the game in a window paced to real time, with sound. Returns the exit status.
int RunWindow(const WindowOptions& options, const GameMain& game);
