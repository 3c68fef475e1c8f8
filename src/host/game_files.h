#pragma once
#include <string_view>

#include "scores/scorefile.h"

// The game's own files in its folder, by the plain names the program opens them by.
inline constexpr std::string_view PictureFileNames[] = {"DELVORIX.OVL", "DELVORIX.OV1"};
// The top ten: the one file of the folder a save carries, as it was when the session began.
inline constexpr std::string_view SavedFileNames[] = {"DELVORIX.SCR"};
static_assert(SavedFileNames[0] == ScoreFileName);
// Where a damaged top ten is set aside: older saves carried it too, under either name. It
// means nothing to a replay and may be large, so it is passed over.
inline constexpr std::string_view PassedOverFileNames[] = {"DELVORIX.BAD", "./DELVORIX.BAD"};
