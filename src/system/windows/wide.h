#pragma once
#include <string>

// UTF-8 (the program's) to UTF-16 (Windows' calls) and back. An absolute path past Windows'
// old 260-character limit gets the \\?\ prefix that lifts it. Empty when `utf8` is not UTF-8.
std::wstring WidePath(const char* utf8);
std::string Utf8(const wchar_t* wide);
