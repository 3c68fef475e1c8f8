#pragma once
// A monkey at the keyboard for soaking the whole program: seeded random keys, mostly arrows
// held and let go after random lengths, now and then a letter or a dialog answer, game after
// game until each ends by its own rules. It never looks at the game to choose a key; it reads
// the game's dump only to count the games and how they ended.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "pc/host.h"
#include "pc/keyboard.h"

// Bytes of heap in use: the sanitizer's own count under AddressSanitizer, else the C library's.
size_t HeapInUse();

// One game as the monkey counted it, from its first wait to its game over.
struct GameRecord {
  int endReason = 0;  // 1 time limit, 2 no men left, 3 all levels done
  int level = 0;
  double score = 0;
  uint64_t startCycle = 0, endCycle = 0;  // emulated, in the program run's own time
  // Heap in use just after the next game began (Y answered), or 0 when the program ended;
  // and how much of it the speaker's record of every tone ever queued took then.
  size_t heapAfter = 0;
  size_t timelineBytes = 0;
  int run = 0;  // the program run it was played in, from 1
  uint64_t Cycles() const { return endCycle - startCycle; }
};

struct MonkeyOptions {
  uint64_t seed = 1;
  int games = 1;                    // stops the program once this many games are over
  uint64_t capCycles = UINT64_MAX;  // and in any case at this emulated time
  int quitYesPercent = 0;           // of the Q presses, how many are answered Y
};

// Delivers its keys at seeded random stamps inside each RunUntil window, like a script player.
class Monkey : public Host {
 public:
  explicit Monkey(const MonkeyOptions& options);
  uint64_t RunUntil(Machine& m, uint64_t until) override;

  // Games whose game over was seen, and the last of them, which may still be at its
  // game-over screens.
  int GamesOver() const { return gamesOver_; }
  const GameRecord& LastGame() const { return current_; }
  // The last game's game over was seen and no new game has begun.
  bool InGameOver() const { return inGameOver_; }
  bool StoppedByMonkey() const { return stopped_; }
  bool HitCap() const { return hitCap_; }
  int QuitsAnsweredYes() const { return quitsAnsweredYes_; }
  // Called as each finished game's next game begins, before any more keys come.
  std::function<void(const GameRecord&)> onGameDone;

 private:
  struct Pending {
    uint64_t at;
    Key key;
    bool down;  // a press, else a release
  };

  void Look(Machine& m);
  [[noreturn]] void Stop();
  uint64_t NextDue() const;
  void DeliverDue(Machine& m, uint64_t at);
  void Act(Machine& m, uint64_t at);
  void Tap(Machine& m, Key key, uint64_t at);
  void ReleaseAll(Machine& m, uint64_t at);
  void QuitAndAnswer(Machine& m, uint64_t at);
  uint64_t Gap();
  uint64_t Hold();
  uint64_t Between(uint64_t low, uint64_t high);

  MonkeyOptions options_;
  std::mt19937_64 random_;
  uint64_t nextAction_ = 0;
  uint64_t nextLook_ = 0;
  uint64_t noYesUntil_ = 0;  // after a Q, Y waits until the question had its answers
  std::vector<Pending> pending_;
  GameRecord current_;
  int gamesOver_ = 0;
  bool inGameOver_ = false;
  bool stopped_ = false;
  bool hitCap_ = false;
  int quitsAnsweredYes_ = 0;
};

// A folder of its own holding the two picture files, entered for as long as it lives.
class SoakFolder {
 public:
  SoakFolder();
  ~SoakFolder();
  SoakFolder(const SoakFolder&) = delete;
  SoakFolder& operator=(const SoakFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_, home_;
};

// What is wrong with the score file in the current folder, or empty when it is whole.
std::string ScoreFileFault();

// A level's three minutes of play, and what may come round them in emulated time: the begin
// prompt, the men lost, the dialogs whose time does not count, the level map, the game over
// and the top ten.
constexpr uint64_t LevelPlayCycles = 3 * 60 * 1193182ULL;
constexpr uint64_t LevelAllowanceCycles = LevelPlayCycles + 2 * 60 * 1193182ULL;

// What is wrong with a game's end or length, or empty: a reason of 1 to 3 on a level of 1 to
// 10, no longer than its levels allow, and three minutes at least when the time ran out.
std::string GameFault(const GameRecord& game);

struct SoakOptions {
  uint64_t seed = 1;
  int games = 3;
  int quitYesPercent = 0;
  uint64_t capCycles = UINT64_MAX;  // emulated time over all program runs
  // Called after each game's score file check.
  std::function<void(const GameRecord&)> afterGame;
};

struct SoakReport {
  std::vector<GameRecord> games;  // ended by their own rules
  int runs = 0;                   // program runs: a new one after N or a quit
  int endedByNo = 0;              // runs that ended with N at the another-game question
  int quits = 0;                  // runs that ended with Q then Y in play
  bool capped = false;            // the emulated-time cap came first
  uint64_t cycles = 0;            // emulated time over all runs
  size_t heapBefore = 0, heapAfter = 0;
  std::vector<std::string> faults;  // anything the game's own rules do not explain
};

// Plays seeded whole games with a monkey in a fresh game folder; the score file is checked
// after every game.
SoakReport RunSoak(const SoakOptions& options);
