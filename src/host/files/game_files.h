#pragma once
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

#include "pc/game_names.h"

// The game's own files in its folder, by the plain names the program opens them by.
// The top ten: the one file of the folder a save carries, as it was when the session began.
inline constexpr std::string_view SavedFileNames[] = {ScoreFileName};
// Where a damaged top ten is set aside: older saves carried it too, under either name. It
// means nothing to a replay and may be large, so it is passed over.
inline constexpr std::string_view PassedOverFileNames[] = {SetAsideFileName, "./DELVORIX.BAD"};

// True when `name` is one of `names`.
template <size_t N>
bool OneOf(std::string_view name, const std::string_view (&names)[N]) {
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// A name as a message shows it: short, and nothing a terminal would act on.
std::string Printable(std::string_view name);
