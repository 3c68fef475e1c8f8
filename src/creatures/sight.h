#pragma once
// What creatures and hazards have in common when they look along a row or a column for the man.
#include "board/geometry.h"

// Gold, the exit and blocks end a line of sight; everything else is seen through.
constexpr bool EndsLine(int probeColour) {
  return probeColour == CellGold || probeColour == CellExit || probeColour == CellBlock;
}
