#pragma once

// The game folder in the browser's storage: IndexedDB behind the file system's /game, read in
// by the page's start-up code before the program runs. Every tab of the page runs on a copy of
// it; the game's own files (the score file, the damaged ones set aside) are exchanged with
// storage file by file while the game holds the folder, under a lock that all tabs take, so no
// tab writes its old copy over another tab's news.
class GameFolder {
 public:
  static constexpr const char* MountPath = "/game";
  static constexpr const char* PackedPath = "/pack";  // the pictures, as packed into the build

  // Brings the pictures from the package (where they differ) and makes the folder the
  // current directory; false when it cannot.
  bool Enter();
  // Takes the lock and brings in the game's files that another tab stored since; Release
  // stores those this tab changed and lets the lock go. The game reads and writes its score
  // file only in between.
  void Hold();
  void Release();
};
