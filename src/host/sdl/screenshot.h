#pragma once
#include <optional>
#include <string>

struct Machine;

// Writes what the monitor shows at 4:3, as a session script's "shot FILE 4:3" does, to the first
// delvorix-NNN.png that does not exist yet in `folder` (NNN from 001); a file already there is
// never written over. The name it wrote, or nothing, with `why`, when it could not.
std::optional<std::string> SaveScreenshot(const Machine& m, const std::string& folder,
                                          std::string& why);
