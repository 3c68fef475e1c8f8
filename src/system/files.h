#pragma once
#include <filesystem>

// Puts `from` in another folder as `to` without copying where the system allows: a symbolic
// link on Linux; on Windows, where links need rights a player lacks, a hard link, or a copy on a
// file system without them. False when there is none of these.
bool ShareFile(const std::filesystem::path& from, const std::filesystem::path& to);
