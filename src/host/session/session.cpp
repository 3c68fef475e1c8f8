#include "host/session/session.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>

#include "host/files/game_file_guard.h"
#include "host/files/game_files.h"
#include "host/files/quit.h"
#include "host/session/replay_folder.h"
#include "host/session/replay_host.h"
#include "host/session/script.h"
#include "host/session/script_recorder.h"
#include "pc/clock.h"
#include "pc/machine.h"
#include "pc/pckeys.h"
#include "pc/stop.h"
#include "runtime/graphics.h"
#include "scores/scorefile.h"
#include "system/files.h"

namespace fs = std::filesystem;

namespace {

// Rewinding shows the past at five times real speed, a picture a frame of 60 Hz: pictures a
// twelfth of an emulated second apart are all it can show.
constexpr uint64_t PictureCycles = PitHz / 12;

// The program's own names as plain file names of the folder ("./NAME" is NAME).
std::vector<std::string> PlainNames(std::vector<std::string> names) {
  for (std::string& name : names) {
    if (name.starts_with("./")) name.erase(0, 2);
    if (!PlainFileName(name)) StopWithError("the program writes " + Printable(name));
  }
  return names;
}

}  // namespace

// ---- the session ----

// What the monitor showed: the shown page, or the text screen.
struct Session::Shown {
  bool graphics = false;
  std::array<std::array<uint8_t, PageBytes>, 4> planes{};
  TextModeScreen text;

  explicit Shown(const Display& d) : graphics(d.graphicsMode), text(d.text) {
    for (int p = 0; p < 4; ++p)
      for (int i = 0; i < PageBytes; ++i)
        planes[p][i] = d.planes[p][(static_cast<uint32_t>(d.shownPage) + i) & (PlaneBytes - 1)];
  }
  bool operator==(const Shown& o) const {
    return graphics == o.graphics && planes == o.planes && text.chars == o.text.chars &&
           text.attrs == o.text.attrs;
  }
};

// Thrown out of the program's wait to go on from another moment.
struct Session::Restart {
  uint64_t to = 0;                    // the moment play goes on from
  std::optional<SavedSession> saved;  // a load: the session to replay
};

Session::Options Session::DefaultOptions() { return {60 * PitHz, PitHz, {}}; }

Session::Session(Machine& m, const Resumable& program, Host& live, Options options)
    : m_(m),
      program_(program),
      live_(live),
      options_(std::move(options)),
      folder_(fs::current_path().string()),
      written_(PlainNames(program.FilesWritten())),
      startHundredths_(m.clock.startHundredths),
      month_(m.clock.startMonth),
      day_(m.clock.startDay),
      year_(m.clock.startYear),
      filesAtStart_(ReadFiles()),
      view_(std::make_unique<Machine>()) {
  // Replays change the working folder: the record and the pictures stay where they were.
  if (!options_.recordPath.empty())
    options_.recordPath = fs::absolute(options_.recordPath).string();
  if (!m_.pictureFolder.empty()) m_.pictureFolder = fs::absolute(m_.pictureFolder).string();
  shadow_ = std::make_unique<ReplayFolder>(folder_, PlainNames(program_.FilesRead()));
  Rerecord();
}

Session::~Session() = default;

FolderFiles Session::ReadFiles() const { return ReadFolder(".", written_); }

// The program sees its files only between BeginSharedFiles and EndSharedFiles, so until its
// next look they hold for every copy since its last one whatever the folder holds then: a
// copy needs no reading of its own, and play reads nothing a second.
void Session::KnowFiles() {
  if (copies_.empty() || copies_.back().filesKnown) return;
  const FolderFiles files = ReadFiles();
  for (auto it = copies_.rbegin(); it != copies_.rend() && !it->filesKnown; ++it) {
    it->files = files;
    it->filesKnown = true;
  }
}

void Session::StartFrom(SavedSession saved) {
  restart_ = std::make_unique<Restart>(Restart{saved.end, std::move(saved)});
}

void Session::Run() {
  // However the program ends, it ends in the game folder.
  struct Home {
    const std::string& folder;
    ~Home() {
      if (::chdir(folder.c_str()) != 0) std::perror("delvorix: chdir");
    }
  } home{folder_};
  for (;;) {
    std::shared_ptr<const ProgramCopy> from;
    if (restart_) {
      const std::unique_ptr<Restart> restart = std::move(restart_);
      Begin(*restart);
      from = restartFrom_;
    }
    try {
      program_.Run(m_, from.get(), this);
      return;
    } catch (Restart& r) {
      restart_ = std::make_unique<Restart>(std::move(r));
    }
  }
}

void Session::Begin(const Restart& restart) {
  Copy base;
  if (restart.saved) {
    const SavedSession& s = *restart.saved;
    startHundredths_ = s.startHundredths;
    month_ = s.month;
    day_ = s.day;
    year_ = s.year;
    keys_ = s.keys;
    // What the save does not carry was not there; what it carries is the program's own.
    filesAtStart_.clear();
    for (const std::string& name : written_) filesAtStart_[name] = std::nullopt;
    for (const auto& [name, bytes] : s.filesAtStart) {
      if (!filesAtStart_.count(name)) StopWithError("a save may not carry " + Printable(name));
      filesAtStart_[name] = bytes;
    }
    copies_.clear();
    play_.Clear();
    startFromSave_ = true;
    putBack_.clear();
    liveFrom_ = restart.to;
  } else {
    // The game folder's files are put back only where they hold what this session's own play
    // made of them: a top ten that another game (another window, another tab) wrote meanwhile
    // stays as it is.
    const uint64_t now = m_.clock.now;
    if (!ReplayFrom(CopyBefore(restart.to), now, UINT64_MAX))
      StopWithError("cannot write into a folder for replays");
    putBack_ = ReadFolder(shadow_->path(), written_);
    Cut(restart.to);
  }
  base = CopyBefore(restart.to);
  if (!base.program) {
    auto fresh = std::make_unique<Machine>();
    fresh->clock.startHundredths = startHundredths_;
    fresh->clock.startMonth = month_;
    fresh->clock.startDay = day_;
    fresh->clock.startYear = year_;
    RestoreMachine(m_, *fresh);
  }
  Rerecord();
  shadow_->Seed(base.files);
  ChangeFolder(shadow_->path());
  replayTo_ = restart.to;
  replayNext_ = base.keysBefore;
  // Going back puts the game folder's files back as they were then, into a load's replay too:
  // there they are the folder's as play went live after it. A load leaves them alone.
  replayCopiesBack_ = !restart.saved;
  beforeLive_ = restart.saved || base.fromSave;
  skipNext_ = base.program != nullptr;
  restartFrom_ = base.program;
  assisted_ = true;
  shown_.clear();
}

void Session::FinishReplay(Machine& m) {
  const uint64_t now = m.clock.now;
  KnowFiles();  // the replay's copies have the replay's files
  ChangeFolder(folder_);
  if (replayCopiesBack_)
    PutFilesBack(m, beforeLive_ ? liveFiles_ : ReadFolder(shadow_->path(), written_));
  if (beforeLive_) {
    liveFrom_ = now;
    liveFiles_ = ReadFolder(folder_, written_);
    beforeLive_ = false;
  }
  // The keys still down at that moment come up there: the player's hands have moved since.
  std::map<uint8_t, Key> down;
  for (const KeyEvent& k : keys_) {
    if (k.down)
      down[k.key.scan] = k.key;
    else
      down.erase(k.key.scan);
  }
  replayTo_.reset();
  for (const auto& [scan, key] : down) {
    keys_.push_back({now, key, false});
    if (recorder_) recorder_->Release(now, key);
    KeyUp(m, scan, now);
  }
  if (onLive) onLive(m);
}

// Through the score file's own writer, under its lock, each file only while it still holds what
// this session's play left in it. The score file comes first: a set-aside file goes only where
// the table it was set aside from came back.
// The live host's own hold on the folder is not taken here: the page's waits on the browser,
// and a wait in the middle of going live left the page's game apart from its replay. The
// writer's own lock still keeps other programs out.
void Session::PutFilesBack(Machine& m, const FolderFiles& back) {
  for (const std::string& name : written_) {
    const std::optional<std::string>& ours = putBack_.at(name);
    const std::optional<std::string>& then = back.at(name);
    if (ours == then) continue;
    int error = 0;
    const ::PutBack done = PutBackScoreFile((fs::path(folder_) / name).string(), ours, then, &error,
                                            SystemScoreFileOps, [&] { return WhileFilesBusy(m); });
    if (done == ::PutBack::Failed)
      std::fprintf(stderr, "delvorix: cannot put %s back as it was: %s\n", name.c_str(),
                   std::strerror(error));
    if (done != ::PutBack::Done) break;
  }
}

void Session::Rerecord() {
  if (options_.recordPath.empty()) return;
  recorder_.reset();
  auto start = std::make_unique<Machine>();
  start->clock.startHundredths = startHundredths_;
  start->clock.startMonth = month_;
  start->clock.startDay = day_;
  start->clock.startYear = year_;
  recorder_ = std::make_unique<ScriptRecorder>(options_.recordPath, *start);
  for (const KeyEvent& k : keys_) {
    if (k.down)
      recorder_->Press(k.at, k.key);
    else
      recorder_->Release(k.at, k.key);
  }
}

void Session::RecordEnd(uint64_t at) {
  if (recorder_) recorder_->End(at);
}

std::string Session::RecordError() const { return recorder_ ? recorder_->error() : std::string{}; }

void Session::Pressed(uint64_t at, Key key) {
  keys_.push_back({at, key, true});
  if (recorder_) recorder_->Press(at, key);
}

void Session::Released(uint64_t at, Key key) {
  keys_.push_back({at, key, false});
  if (recorder_) recorder_->Release(at, key);
}

void Session::Between(const Machine& m, bool gameStarts, const ProgramCopier& copier) {
  // Going on from a copy, the first moment is the copy itself.
  if (skipNext_) {
    skipNext_ = false;
    return;
  }
  const uint64_t now = m.clock.now;
  const size_t delivered = replayTo_ ? replayNext_ : keys_.size();
  const bool fromSave = beforeLive_;
  if (gameStarts) {
    copies_.clear();
    copies_.push_back({now, delivered, true, fromSave, copier.Copy(), {}});
    // A game that begins live is nobody's rewound one; one the replay passes on its way to
    // the moment of a rewind or a save is the assisted game itself, or an earlier one.
    if (!replayTo_) assisted_ = false;
    return;
  }
  if (copies_.empty() || now - copies_.back().at < options_.copyEveryCycles) return;
  // A load's replay makes no copies that the reach of the save's end would let go at once:
  // for a long save they would cost it most of its time. Where the reach goes back further
  // than these (waits for a key count as no play), the game's start is replayed from instead.
  const bool loading = replayTo_ && !replayCopiesBack_;
  if (loading && *replayTo_ - now > options_.reachCycles + options_.copyEveryCycles) return;
  copies_.push_back({now, delivered, false, fromSave, copier.Copy(), {}});
  Prune(now);
}

void Session::Prune(uint64_t now) {
  const uint64_t reachFrom = play_.Back(now, options_.reachCycles);
  // The game's start stays; of the rest, one older than the reach stays to replay it from.
  const size_t keep = copies_.front().gameStart ? 1 : 0;
  while (copies_.size() > keep + 1 && copies_[keep + 1].at <= reachFrom)
    copies_.erase(copies_.begin() + static_cast<std::ptrdiff_t>(keep));
  play_.Forget(copies_.front().at);
}

Session::Copy Session::CopyBefore(uint64_t at) const {
  for (auto it = copies_.rbegin(); it != copies_.rend(); ++it)
    if (it->at <= at) return *it;
  return Copy{0, 0, false, startFromSave_, nullptr, filesAtStart_, true};
}

void Session::Cut(uint64_t at) {
  // The keys of that very moment stay if a copy of it had them: going on from the start of a
  // game is going on from the copy taken there.
  const Copy base = CopyBefore(at);
  size_t kept = static_cast<size_t>(
      std::find_if(keys_.begin(), keys_.end(), [at](const KeyEvent& k) { return k.at >= at; }) -
      keys_.begin());
  if (base.at == at) kept = std::max(kept, base.keysBefore);
  keys_.resize(std::min(kept, keys_.size()));
  play_.Cut(at);
  std::erase_if(copies_, [&](const Copy& c) { return c.at > at || c.keysBefore > kept; });
}

uint64_t Session::EarliestReach(uint64_t now) const {
  uint64_t earliest = play_.Back(now, options_.reachCycles);
  if (!copies_.empty() && copies_.front().gameStart)
    earliest = std::max(earliest, copies_.front().at);
  return std::min(earliest, now);
}

bool Session::GoBackTo(uint64_t at) {
  const uint64_t now = m_.clock.now;
  const uint64_t to = std::clamp(at, EarliestReach(now), now);
  KnowFiles();
  // The replay runs in the session's own folder: with no room for its files there (a full
  // temporary folder), play goes on where it stands rather than from a past it cannot reach.
  const Copy base = CopyBefore(to);
  if (!shadow_->Put(base.files) || (base.fromSave && !shadow_->Put(liveFiles_))) return false;
  throw Restart{to, std::nullopt};
}

SavedSession Session::Saved(uint64_t now) const {
  SavedSession saved;
  saved.startHundredths = startHundredths_;
  saved.month = month_;
  saved.day = day_;
  saved.year = year_;
  saved.keys = keys_;
  // Every key given so far is in it, those of this very moment too.
  saved.end = std::max(now, keys_.empty() ? 0 : keys_.back().at + 1);
  for (const auto& [name, bytes] : filesAtStart_)
    if (OneOf(name, SavedFileNames)) saved.filesAtStart[name] = bytes;
  return saved;
}

bool Session::Load(SavedSession saved) {
  FolderFiles files;
  for (const std::string& name : written_) files[name] = std::nullopt;
  for (const auto& [name, bytes] : saved.filesAtStart) {
    if (!files.count(name)) return false;
    files[name] = bytes;
  }
  if (!shadow_->Put(files)) return false;
  const uint64_t to = saved.end;
  throw Restart{to, std::move(saved)};
}

void Session::Deliver(Machine& m, size_t& next, uint64_t stamp) {
  m.clock.now = stamp;
  const uint64_t at = keys_[next].at;
  for (; next < keys_.size() && keys_[next].at == at; ++next) {
    const KeyEvent& k = keys_[next];
    if (k.down)
      KeyDown(m, k.key, stamp);
    else
      KeyUp(m, k.key.scan, stamp);
  }
}

bool Session::GoOnReplaying() {
  const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
  if (now - lookedNs_ < options_.lookEveryNs) return true;
  lookedNs_ = now;
  return live_.WhileReplaying(m_);
}

uint64_t Session::RunUntil(Machine& m, uint64_t until) {
  // Live or replayed alike, so that the timeline's waits are the same either way.
  const uint64_t from = m.clock.now;
  const bool waiting = m.keyboard.waitingForKey;
  const uint64_t reached = RunOn(m, until);
  if (waiting) play_.Waited(from, reached);
  return reached;
}

uint64_t Session::RunOn(Machine& m, uint64_t until) {
  if (!replayTo_) return live_.RunUntil(m, until);
  if (!GoOnReplaying()) QuitProgram(m);
  const uint64_t now = m.clock.now, end = *replayTo_;
  const uint64_t stop = beforeLive_ && liveFrom_ < end ? liveFrom_ : end;
  if (replayNext_ < keys_.size()) {
    const uint64_t stamp = std::max(keys_[replayNext_].at, now);
    if (stamp < stop && stamp <= until) {
      Deliver(m, replayNext_, stamp);
      return stamp;
    }
  }
  if (stop > until) return until;
  m.clock.now = std::max(now, stop);
  if (stop == end) {
    FinishReplay(m);
  } else {
    shadow_->Seed(liveFiles_);
    beforeLive_ = false;
  }
  return m.clock.now;
}

void Session::BeginSharedFiles(Machine& m) {
  KnowFiles();
  if (!replayTo_) live_.BeginSharedFiles(m);
}

void Session::EndSharedFiles(Machine& m) {
  if (!replayTo_) live_.EndSharedFiles(m);
}

bool Session::WhileFilesBusy(Machine& m) { return live_.WhileFilesBusy(m); }

// ---- pictures of the past ----

bool Session::ReplayFrom(const Copy& copy, uint64_t to, uint64_t captureFrom) {
  shown_.clear();
  if (!shadow_->Put(copy.files)) return false;
  std::shared_ptr<const Shown> last;
  // Each moment of [from, last] showed the machine's picture as it is now; a moment already
  // noted keeps the picture from before the keys of that moment.
  auto note = [&](const Machine& m, uint64_t from, uint64_t lastAt) {
    from = std::max(from, captureFrom);
    lastAt = std::min(lastAt, to);
    uint64_t step = (from + PictureCycles - 1) / PictureCycles * PictureCycles;
    const bool end = from <= to && to <= lastAt;
    if ((step > lastAt || from > lastAt) && !end) return;
    auto shown = std::make_shared<const Shown>(m.display);
    if (last && *last == *shown) shown = last;
    last = shown;
    for (; step <= lastAt; step += PictureCycles) shown_.emplace(step, shown);
    if (end) shown_.emplace(to, shown);
  };
  ReplayHost host(
      keys_, copy.keysBefore, to, note, copy.fromSave && liveFrom_ < to ? liveFrom_ : UINT64_MAX,
      [this] { shadow_->Seed(liveFiles_); }, [this] { return GoOnReplaying(); });
  auto scratch = std::make_unique<Machine>();
  scratch->clock.startHundredths = startHundredths_;
  scratch->clock.startMonth = month_;
  scratch->clock.startDay = day_;
  scratch->clock.startYear = year_;
  scratch->speaker.timeline.KeepFrom(ToneTimeline::KeepNothingEnded);
  scratch->pictureFolder = m_.pictureFolder;
  scratch->host = &host;
  ChangeFolder(shadow_->path());
  try {
    program_.Run(*scratch, copy.program.get(), nullptr);
  } catch (const StopReplay&) {
  } catch (const ProgramExit&) {
    // The program ended on the way; what it showed last stays.
  } catch (const QuitReplay&) {
    ChangeFolder(folder_);
    QuitProgram(m_);
  }
  ChangeFolder(folder_);
  return true;
}

uint64_t Session::RewindTarget(uint64_t from, uint64_t backCycles) const {
  const uint64_t earliest = EarliestReach(from);
  const uint64_t back = play_.Back(from, backCycles);
  return std::max(earliest, back / PictureCycles * PictureCycles);
}

void Session::PictureAt(uint64_t at, std::span<uint8_t, ScreenWidth * ScreenHeight> out) {
  const uint64_t now = m_.clock.now;
  at = std::clamp(at, EarliestReach(now), now);
  KnowFiles();
  if (!shown_.count(at)) {
    const Copy copy = CopyBefore(at);
    // Without room for the replay's files, the present is all there is to show.
    if (!ReplayFrom(copy, at, std::max(copy.at, EarliestReach(now)))) {
      RenderShown(m_, out);
      return;
    }
  }
  const Shown& shown = *shown_.at(at);
  Display& d = view_->display;
  d.graphicsMode = shown.graphics;
  d.shownPage = PageMain;
  d.text = shown.text;
  for (int p = 0; p < 4; ++p)
    std::copy(shown.planes[p].begin(), shown.planes[p].end(), d.planes[p].begin());
  RenderShown(*view_, out);
}
