#pragma once
#include <string>

struct Machine;

int FileExists(const std::string& name);  // -1 when it can be opened for reading, else 0
int LoadPicture(Machine& m, const std::string& name, int x, int y);  // 0, -1 or -2
// FileExists for a picture file: looked for where LoadPicture reads it.
int PictureExists(const Machine& m, const std::string& name);
void SaveScreen(Machine& m);
void RestoreScreen(Machine& m);
