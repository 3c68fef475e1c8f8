#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "host/session/play_clock.h"
#include "host/session/save_file.h"
#include "pc/display.h"
#include "pc/host.h"
#include "pc/keyboard.h"
#include "runtime/resumable.h"

class ReplayFolder;
class ScriptRecorder;
struct Machine;

// The one timeline of a session: every key since the program's start, and copies of the whole
// program taken between its steps, at least `copyEvery` apart and reaching back `reach` into
// the current game. Any moment of that reach is the copy before it plus the keys after it,
// replayed flat out; that is how rewinding shows the past and how play goes on from it.
//
// It stands between the machine and the live host: while it replays (after a rewind or a load)
// it delivers the timeline's keys itself and never waits; otherwise the live host runs time.
// The live host hands it every key it gives the game (Pressed, Released).
class Session final : public Host, private StepWatch {
 public:
  struct Options {
    uint64_t reachCycles;      // how far back a rewind may go
    uint64_t copyEveryCycles;  // the least time between two copies
    std::string recordPath;    // keep writing the timeline played here (--record); may be empty
    // How often a flat-out replay asks the live host whether to go on (WhileReplaying).
    int64_t lookEveryNs = 50'000'000;
  };
  static Options DefaultOptions();

  using Picture = std::array<uint8_t, ScreenWidth * ScreenHeight>;

  // `m` is the live machine, with its start time of day and date set. The program's files are
  // in the current folder. Throws ScriptError when the record cannot be written.
  Session(Machine& m, const Resumable& program, Host& live, Options options);
  ~Session() override;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Starts from a saved session rather than the program's start: replays it, then goes live.
  void StartFrom(SavedSession saved);
  // Runs the program until it ends (returns, or throws its ProgramExit), going back as
  // GoBackTo and Load ask.
  void Run();

  // The live host's keys, as they went to the game.
  void Pressed(uint64_t at, Key key);
  void Released(uint64_t at, Key key);
  // Told at the moment live play takes over from a replay (after a rewind or a load).
  std::function<void(const Machine& m)> onLive;

  // Rewinding, from the live host while the key is held: how far back it may go from now, the
  // picture the monitor showed at a moment of that reach, and going on from one (throws into
  // Run, out of the program's wait). The reach and the way back are counted in play time
  // (PlayClock): a wait for a key is one moment.
  uint64_t EarliestReach(uint64_t now) const;
  // The moment `backCycles` of play before `from`, on the steps rewinding shows, within the
  // reach.
  uint64_t RewindTarget(uint64_t from, uint64_t backCycles) const;
  // Only moments of the reach, on its steps or at its ends, are shown.
  void PictureAt(uint64_t at, std::span<uint8_t, ScreenWidth * ScreenHeight> out);
  // False when it cannot (no room for the replay's files): play goes on where it stands.
  bool GoBackTo(uint64_t at);

  // Quick-save and quick-load: the session up to `now`, and going on from a saved one.
  SavedSession Saved(uint64_t now) const;
  // False when it cannot (no room for the replay's files, a file that is not the program's).
  bool Load(SavedSession saved);
  // The current game went back in time or came from a save.
  bool assisted() const { return assisted_; }

  // The --record file's last line, and what went wrong writing it (empty: nothing).
  void RecordEnd(uint64_t at);
  std::string RecordError() const;

  uint64_t RunUntil(Machine& m, uint64_t until) override;
  // Live, the game folder is the live host's to share; a replay's folder is the session's own.
  void BeginSharedFiles(Machine& m) override;
  void EndSharedFiles(Machine& m) override;
  bool WhileFilesBusy(Machine& m) override;

  // For tests and benchmarks: the copies held now, and the keys of the timeline.
  size_t copies() const { return copies_.size(); }
  const std::vector<KeyEvent>& keys() const { return keys_; }

 private:
  struct Copy {
    uint64_t at = 0;
    size_t keysBefore = 0;  // keys of the timeline delivered before it
    bool gameStart = false;
    bool fromSave = false;  // made in the replay of a load: its files are the save's, not ours
    std::shared_ptr<const ProgramCopy> program;  // null: the program's start
    // Read only when needed: at the program's next look at its files, or when a rewind needs
    // them, whichever comes first. Until then they are the folder's as it stands.
    FolderFiles files;
    bool filesKnown = false;
  };
  struct Shown;
  struct Restart;

  void Between(const Machine& m, bool gameStarts, const ProgramCopier& copier) override;
  Copy CopyBefore(uint64_t at) const;
  void Prune(uint64_t now);
  void Cut(uint64_t at);  // the timeline ends at `at`: later keys and copies go
  void Begin(const Restart& restart);
  void FinishReplay(Machine& m);
  void Deliver(Machine& m, size_t& next, uint64_t stamp);
  uint64_t RunOn(Machine& m, uint64_t until);  // RunUntil, the waits aside
  void Rerecord();
  FolderFiles ReadFiles() const;
  void KnowFiles();  // the files of the copies that have none yet, from the current folder
  void PutFilesBack(Machine& m, const FolderFiles& back);
  bool ReplayFrom(const Copy& copy, uint64_t to, uint64_t captureFrom);  // false: no room
  bool GoOnReplaying();  // false: the live host says the program is to end

  Machine& m_;
  const Resumable& program_;
  Host& live_;
  Options options_;
  std::string folder_;                // the game folder, where the program runs live
  std::vector<std::string> written_;  // the files of it the program writes, by plain names
  std::unique_ptr<ReplayFolder> shadow_;
  std::unique_ptr<ScriptRecorder> recorder_;

  int64_t startHundredths_;
  int month_, day_, year_;
  FolderFiles filesAtStart_;
  std::vector<KeyEvent> keys_;
  std::deque<Copy> copies_;  // oldest first; the first is the current game's start, if any
  PlayClock play_;           // the timeline's waits for a key
  bool assisted_ = false;

  // A replay in progress on the live machine: the keys before `replayTo_` come from the timeline.
  std::optional<uint64_t> replayTo_;
  size_t replayNext_ = 0;
  bool replayCopiesBack_ = false;  // the game folder gets the files of the replay's end
  FolderFiles putBack_;            // what this session's own play left in them
  // Play went live at liveFrom_, after a load or a rewind into a load's replay, when the game
  // folder held liveFiles_; before that moment the program's files were the save's. A replay
  // across it takes the folder's files there, as play did.
  uint64_t liveFrom_ = 0;
  FolderFiles liveFiles_;
  bool beforeLive_ = false;  // the program runs in the save's part of the timeline
  bool skipNext_ = false;    // the next moment between steps is the copy gone on from
  bool startFromSave_ = false;
  std::unique_ptr<Restart> restart_;
  std::shared_ptr<const ProgramCopy> restartFrom_;

  // Pictures of the past, from the latest flat-out replay.
  std::map<uint64_t, std::shared_ptr<const Shown>> shown_;
  std::unique_ptr<Machine> view_;  // renders a picture
  int64_t lookedNs_ = 0;           // when a replay last asked the live host
};
