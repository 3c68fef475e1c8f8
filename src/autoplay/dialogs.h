#pragma once
#include <string>

struct Machine;

// What the screen shows, told from its texts: the questions the game asks and play itself.
enum class Scene {
  Unknown,     // the title, the level map being painted, a box being drawn
  Play,        // the Board with its StatusLine and no box over it
  BeginLevel,  // "PRESS ANY KEY TO BEGIN LEVEL n"
  NextLevel,   // the level map with "< PRESS ANY KEY FOR NEXT LEVEL >"
  GameOver,    // "* * GAME OVER * *" and its reason
  Initials,    // "INPUT YOUR INITIALS: ---"
  TopTen,      // the table with "< PRESS ANY KEY >"
  AnotherGame  // "ANOTHER GAME (Y/N) ?"
};

const char* SceneName(Scene scene);
Scene Recognise(const Machine& m);

// The StatusLine as the player reads it; -1 (or empty) where a field cannot be read.
struct Status {
  int level = -1;
  int gold = -1;
  int score = -1;
  std::string time;  // "m:ss" of the LevelClock
};
Status ReadStatus(const Machine& m);

// How many initials have been typed (0..3).
int InitialsTyped(const Machine& m);
