#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/keys/keycodes.h"
#include "host/picture/overlay.h"

class HeldKeys;
class PacedRun;
class Session;
struct Machine;
struct Speaker;

// What a host does for the assists, each in its own way.
class AssistsOutput {
 public:
  virtual ~AssistsOutput() = default;
  // The sound device lets go of everything it still holds: at a rewind that is the future that
  // may not happen, after a rewind or a load the replay's past.
  // Of the speaker's entries, those that start at `from` or later are to be heard.
  virtual void DropSound(const Speaker& speaker, uint64_t from) = 0;
  // Shows a message for a moment.
  virtual void Say(const std::string& message) = 0;
  // While rewinding: the picture of the past to show instead of the monitor's.
  virtual void ShowPast(const OverlayFrame& picture) = 0;
  // Play goes on live: the monitor's picture is to be drawn anew.
  virtual void ShowLive() = 0;
  // The host's real time (RealNowNs), at which live play goes on after a replay.
  virtual int64_t NowNs() const = 0;
  // Around writing and reading a save, where the game folder is shared with other copies of the
  // game in a way of the host's own (the page's storage).
  virtual void HoldFolder() {}
  virtual void ReleaseFolder() {}
  // A save was written into the game folder, under this name.
  virtual void Saved(const std::string& /*name*/) {}
};

// Rewinding, quick-save and quick-load as every host gives them. The host hands over its own
// keys (HostKey Rewind, QuickSave, QuickLoad) and real time; this steps the rewind, lets the
// sound of the future go, writes and reads the saves and says how it went, through `out`.
// Without a session (assists off, a replay) the keys only tell the player so.
class Assists {
 public:
  // The past goes by at five times real speed while the rewind key is held.
  static constexpr int64_t RewindSpeed = 5;

  enum class Without : uint8_t { Off, Replay };  // why there is no session
  Assists(Session* session, Without why, HeldKeys& keys, PacedRun& run, AssistsOutput& out);
  Assists(const Assists&) = delete;
  Assists& operator=(const Assists&) = delete;

  // A host key went down; true when it was an assist's (the host keeps it from the game).
  // A load or a rewind goes on by throwing out of the program's wait, into the session.
  bool Press(Machine& m, HostKey key, int64_t realNs);
  // The rewind key came up: play goes on from the picture shown. True when it was rewinding.
  bool Release(Machine& m, HostKey key, int64_t realNs);
  // The focus went away: a rewind ends where it stands.
  void Away(Machine& m, int64_t realNs);

  bool rewinding() const { return rewinding_.has_value(); }
  // While rewinding: the picture due at `realNs` goes to the output when it changed.
  void Step(int64_t realNs);
  // While rewinding, the share of the reach still to go back through: 1 when it began at the
  // far end of it, 0 at its start. None when not rewinding.
  std::optional<double> ReachLeft() const;

  // The current game went back in time or came from a save.
  bool assisted() const;
  // A save is being replayed to start from (--load): said once play goes on from it.
  void Loading(const std::string& name) { afterReplay_ = "loaded " + name; }

 private:
  void StartRewind(Machine& m, int64_t realNs);
  void EndRewind(Machine& m, int64_t realNs);
  void QuickSave(uint64_t now);
  void QuickLoad(Machine& m);
  void Resumed(const Machine& m);

  Session* session_;
  Without without_;
  HeldKeys& keys_;
  PacedRun& run_;
  AssistsOutput& out_;
  struct Rewinding {
    uint64_t from = 0;    // the moment the key went down
    int64_t startNs = 0;  // and when, in real time
    uint64_t shown = 0;   // the moment whose picture is shown
    uint64_t earliest = 0;
  };
  std::optional<Rewinding> rewinding_;
  std::unique_ptr<OverlayFrame> past_;
  std::string afterReplay_;  // the message for when play goes on live
};
