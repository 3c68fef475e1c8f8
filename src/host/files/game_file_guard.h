#pragma once
#include <optional>
#include <string>
#include <vector>

// The game's own file that writing `path` would write over, or nothing. By name: DELVORIX.SCR
// and every name that begins with it (its temporary and lock files), DELVORIX.BAD and its kin,
// DELVORIX.OVL, DELVORIX.OV1, window.conf; and by identity (a link, another name) with these
// names in the current folder and with each of `guarded`.
std::optional<std::string> GameFileAt(const std::string& path,
                                      const std::vector<std::string>& guarded);
// A plain file name: letters, digits, '.', '-', '_', at most 64, not beginning with '.'.
bool PlainFileName(const std::string& name);
