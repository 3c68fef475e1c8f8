/*
 * Builds the folders from two roots, the program's own folder and the roaming application data,
 * working in UTF-16 and handing out UTF-8. Either root comes back empty when Windows cannot give
 * it, and callers test for that before adding a name to it.
 */
#include "system/folders.h"

#include <shlobj.h>
#include <windows.h>

#include "system/windows/wide.h"

namespace {

std::wstring ProgramFolder() {
  std::wstring path(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  // A path that does not fit is cut and n equals the buffer size, so only a smaller n means a
  // whole path.
  if (n == 0 || n >= path.size()) return {};
  path.resize(n);
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring{} : path.substr(0, slash);
}

std::wstring RoamingData() {
  PWSTR path = nullptr;
  std::wstring folder;
  // KF_FLAG_CREATE matters to Made, whose CreateDirectoryW adds only the last level of a path.
  if (SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_CREATE, nullptr, &path) == S_OK)
    folder = path;
  // Needed after a failure too; a null pointer is ignored.
  CoTaskMemFree(path);
  return folder;
}

std::string Made(const std::wstring& folder) {
  if (folder.empty()) return {};
  CreateDirectoryW(folder.c_str(), nullptr);  // there already, or the caller says it cannot enter
  return Utf8(folder.c_str());
}

}  // namespace

std::string SettingsFolder() {
  const std::wstring data = RoamingData();
  return data.empty() ? std::string{} : Made(data + L"\\DELVORIX");
}

std::string DefaultGameFolder() {
  const std::wstring own = ProgramFolder();
  // A portable copy (on a USB stick, say) keeps everything beside the program.
  if (!own.empty() && GetFileAttributesW((own + L"\\portable.txt").c_str()) != INVALID_FILE_ATTRIBUTES)
    return Utf8(own.c_str());
  const std::wstring data = RoamingData();
  return data.empty() ? std::string{} : Made(data + L"\\DELVORIX");
}

std::string DefaultPictureFolder() { return Utf8(ProgramFolder().c_str()); }
