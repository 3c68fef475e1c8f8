#pragma once
#include <string_view>

#include "pc/game_names.h"

// The game's own files in its folder, by the plain names the program opens them by.
// The top ten: the one file of the folder a save carries, as it was when the session began.
inline constexpr std::string_view SavedFileNames[] = {ScoreFileName};
// Where a damaged top ten is set aside: older saves carried it too, under either name. It
// means nothing to a replay and may be large, so it is passed over.
inline constexpr std::string_view PassedOverFileNames[] = {SetAsideFileName, "./DELVORIX.BAD"};
