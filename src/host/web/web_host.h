#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/keys/keycodes.h"
#include "host/picture/monitor.h"
#include "host/picture/overlay.h"
#include "host/session/assists.h"
#include "host/session/held_keys.h"
#include "host/session/help_pause.h"
#include "host/session/pacing.h"
#include "host/web/canvas.h"
#include "pc/host.h"
#include "pc/keyboard.h"
#include "runtime/keys.h"

class GameFolder;
class Session;
class ScriptPlayer;
class ScriptRecorder;
class WebAudio;

// What the page tells the program, queued by its handlers while the program sleeps.
struct PageEvent {
  // Assist: the page's buttons for the window's F2 (held), F5 and F9, as `width`: AssistWhat.
  enum class Kind { KeyDown, KeyUp, Blur, Hidden, Back, Resize, Dump, End, Assist };
  Kind kind = Kind::KeyDown;
  int64_t realNs = 0;  // when it happened, on the pacing clock
  std::string code;    // KeyDown, KeyUp: KeyboardEvent.code; Dump: the file; End: one, or none
  KeyModifiers mods;
  int width = 0, height = 0;  // Resize: the canvas in device pixels
};
void PostPageEvent(PageEvent event);
enum AssistWhat {
  AssistRewindDown = 0,
  AssistRewindUp = 1,
  AssistQuickSave = 2,
  AssistQuickLoad = 3
};

// Runs the emulated PC in a browser tab: between the game's computations it sleeps, handing
// the tab its turn, until the emulated target is due or the page has news; meanwhile it
// presents the picture on the canvas and feeds the sound. Keys come from the page, or from a
// session script: at real speed (a replay) or flat out.
class WebHost final : public Host, private AssistsOutput {
 public:
  enum class Mode { Play, Replay, FlatOut };

  WebHost(Mode mode, CanvasPresenter& canvas, WebAudio& audio, GameFolder& folder,
          ScriptPlayer* script, ScriptRecorder* recorder);
  uint64_t RunUntil(Machine& m, uint64_t until) override;
  // The game's files come in from the page's storage and go back to it (GameFolder).
  void BeginSharedFiles(Machine& m) override;
  void EndSharedFiles(Machine& m) override;
  bool closed() const { return keys_.closed(); }
  uint64_t closedAt() const { return keys_.closedAt(); }
  // Brings the canvas up to date with what the monitor shows now (at the program's end).
  void ShowLast(Machine& m);
  // The sound's level, 0..100, as F7 and F8 turn it; the page hears of each change.
  void SetVolume(int percent);
  // The computer plays until the player presses a key: the page and the overlay say so.
  void ShowDemo();
  // The session the page plays live in: rewinding (F2 held, or the button), saving and
  // loading (the buttons, F9); every key goes into its timeline, which keeps the recording.
  void UseSession(Session* session);

 private:
  uint64_t RunFlatOut(Machine& m, uint64_t until);
  void Refresh(Machine& m);  // the picture into the presenter, when it changed
  void ShowPicture();        // the game's picture with the overlay over it, to the presenter
  void OpenHelp(Machine& m);
  void CloseHelp(Machine& m);
  // The page's own keys (HostKey); true when the key was one.
  bool TakeHostKey(Machine& m, const PageEvent& e, const PhysicalKey& key);
  // True when the event went to the game: RunUntil returns at its stamp.
  bool Handle(Machine& m, const PageEvent& e, uint64_t stamp);
  void Assist(Machine& m, int what);
  // What the page does for the assists.
  void DropSound(const Speaker& speaker, uint64_t from) override;
  void Say(const std::string& message) override;
  void ShowPast(const OverlayFrame& picture) override;
  void ShowLive() override;
  int64_t NowNs() const override { return RealNowNs(); }
  void HoldFolder() override;
  void ReleaseFolder() override;
  void Saved(const std::string& name) override;

  Mode mode_;
  CanvasPresenter& canvas_;
  WebAudio& audio_;
  GameFolder& folder_;
  ScriptPlayer* script_;
  HeldKeys keys_;
  HelpPause helpPause_;
  PacedRun run_;
  int64_t lastYieldNs_ = 0;
  std::unique_ptr<CanvasPresenter::Frame> frame_;  // the game's picture
  std::unique_ptr<CanvasPresenter::Frame> shown_;  // and the overlay over it
  HostOverlay overlay_;
  int volume_ = 100;
  std::unique_ptr<MonitorWatch> monitor_;
  std::unique_ptr<Assists> assists_;
  int64_t messageUntilNs_ = INT64_MAX;  // when the overlay's message goes
};
