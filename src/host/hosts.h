#pragma once
#include <functional>
#include <memory>
#include <string>

class Host;
struct Machine;

// Seats something at a host's keyboard (the autoplayer): given the host, the host to run on.
using HostWrap = std::function<std::unique_ptr<Host>(Host& inner)>;

// The program proper: runs on the machine until it ends (returns, or throws ProgramExit).
using GameMain = std::function<void(Machine&)>;

// Runs a session script with no window and no audio, as fast as possible. `wavPath`, when
// not empty, receives everything the speaker played. Returns the exit status.
int RunHeadless(const std::string& scriptPath, const std::string& wavPath, const GameMain& game,
                const HostWrap& wrap = {});

struct WindowOptions {
  std::string recordPath;  // write the session as a script
  std::string replayPath;  // play a recorded session instead of the keyboard
  HostWrap wrap;           // the autoplayer, when it plays
};

// Runs the game in a window paced to real time, with sound. Returns the exit status.
int RunWindow(const WindowOptions& options, const GameMain& game);
