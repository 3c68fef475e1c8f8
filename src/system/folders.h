#pragma once
#include <string>

// Where the player's files live, as the system running the game has it. Each system's own
// calls say so (on Windows, never HOME, which Wine passes through from Unix).

// The folder the window keeps its settings in; empty when there is none to be had.
std::string SettingsFolder();
// The game folder when none is given on the command line: empty where the game plays in the
// folder it was started in (Linux). On Windows %APPDATA%\DELVORIX, or the program's own folder
// when a portable.txt is beside it. Made when it is not there yet.
std::string DefaultGameFolder();
// Where the picture files are when none is given: empty where the game folder holds them
// (Linux); on Windows the program's own folder.
std::string DefaultPictureFolder();
