/*
 * Converts text between UTF-8 and UTF-16, asking Windows for the length first and then filling a
 * string of exactly that size.
 */
#include "system/windows/wide.h"

#include <windows.h>

std::wstring WidePath(const char* utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, nullptr, 0);
  if (n <= 1) return {};
  std::wstring wide(static_cast<size_t>(n - 1), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, wide.data(), n);
  const bool drive = wide.size() > 2 && wide[1] == L':' && (wide[2] == L'\\' || wide[2] == L'/');
  // Applies from 248 characters (260 - 12), the shorter limit Windows sets for directories.
  // Prefixed paths skip slash translation, hence the loop.
  if (drive && wide.size() >= MAX_PATH - 12 && wide.find(L"\\\\?\\") != 0) {
    for (wchar_t& c : wide)
      if (c == L'/') c = L'\\';
    wide.insert(0, L"\\\\?\\");
  }
  return wide;
}

std::string Utf8(const wchar_t* wide) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string utf8(static_cast<size_t>(n - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), n, nullptr, nullptr);
  return utf8;
}
