#pragma once
#include <string>

// The game folder in the browser's storage: IndexedDB behind the file system's /game, read in
// by the page's start-up code before the program runs, written back whenever the game's own
// files have changed. The game writes its score file as everywhere (a new file renamed over the
// old one); the folder is only written back while the game waits, never between the two
// steps, and storage takes each write back whole, so it holds the old table or the new one.
class GameFolder {
 public:
  static constexpr const char* kPath = "/game";
  static constexpr const char* kPacked = "/pack";  // the pictures, as packed into the build

  // Brings the pictures from the package (where they differ) and makes the folder the
  // current directory; false when it cannot.
  bool Enter();
  // Writes the folder back when the score file or the damaged one changed since last time.
  void PersistIfChanged();
  // Writes the folder back and waits until storage has it (the program's end).
  void Flush();

 private:
  std::string Signature() const;

  std::string written_;  // the signature storage has, as far as this program knows
};
