#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/session/script.h"

struct Machine;

// Start time of day and date of `script` into m.clock.
void ApplyStart(const Script& script, Machine& m);

// Where a script's shots and dumps may be written.
struct ScriptOutputs {
  enum class Kind : uint8_t {
    // The user's own script: where it says, but never over one of the game's own files (the
    // score file and its companions, the pictures, window.conf, and whatever `guarded` names).
    Own,
    Ignored,  // a session from someone else: its shots and dumps are passed over
    // Plain file names only (no folder, no leading dot), written into `folder`, and none that
    // the game would take for its own.
    Folder,
  };
  Kind kind = Kind::Own;
  std::vector<std::string> guarded;  // Own: more paths of the game's files
  std::string folder;                // Folder: where they go, ending in '/'
  bool overwrite = true;             // Folder: false: never over a file that is there

  static ScriptOutputs Own(std::vector<std::string> guarded) {
    ScriptOutputs o;
    o.guarded = std::move(guarded);
    return o;
  }
  static ScriptOutputs Ignored() {
    ScriptOutputs o;
    o.kind = Kind::Ignored;
    return o;
  }
  static ScriptOutputs Folder(std::string folder, bool overwrite) {
    ScriptOutputs o;
    o.kind = Kind::Folder;
    o.folder = std::move(folder);
    o.overwrite = overwrite;
    return o;
  }
};

// Carries out a script's commands in emulated time.
class ScriptPlayer {
 public:
  explicit ScriptPlayer(Script script, ScriptOutputs outputs = {});
  // Reads the script as it plays. Throws ScriptError when its first command cannot be used;
  // a later line that cannot be used ends the program (ProgramExit{2}) when it is reached.
  explicit ScriptPlayer(std::unique_ptr<ScriptReader> reader, ScriptOutputs outputs = {});
  // Host::RunUntil without pacing: carries out the commands due at or before `until` that share
  // the earliest stamp (KeyDown/KeyUp with that stamp, shots, dumps; "end" throws ProgramExit{0})
  // and returns that stamp, or `until` when none is due. Once every command has been carried
  // out, the program ends (ProgramExit{0}) at the next call.
  uint64_t RunUntil(Machine& m, uint64_t until);
  uint64_t NextAt() const;  // stamp of the next command, UINT64_MAX when none is left

 private:
  // Takes the command after this one; `running`: a bad line ends the program.
  void Advance(bool running);
  void Check(const ScriptCommand& c) const;  // throws ScriptError
  [[noreturn]] void Fail(const ScriptCommand& c, const std::string& why) const;
  void Carry(Machine& m, const ScriptCommand& c);
  void Write(const ScriptCommand& c, Machine& m);

  std::unique_ptr<ScriptReader> reader_;
  std::vector<ScriptCommand> commands_;  // without a reader: the whole script
  size_t taken_ = 0;
  std::optional<ScriptCommand> next_;
  std::string name_;
  ScriptOutputs outputs_;
  bool toldIgnored_ = false;
};
