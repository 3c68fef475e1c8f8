#pragma once
#include <array>

// Where the level map is painted after each level, and the tone that follows: indexed by level
// from 1, as the game keeps it.
struct LevelMapPoint {
  int x, y;  // seed of the fill that lights the level's chamber
  int freqHz;
  float durationTicks;
};

constexpr std::array<LevelMapPoint, 11> LevelMapPoints{{
    {0, 0, 0, 0.0f},
    {113, 50, 100, 0.1f},
    {158, 102, 100, 0.2f},
    {115, 136, 200, 0.2f},
    {319, 148, 300, 0.2f},
    {307, 106, 400, 0.2f},
    {242, 48, 500, 0.2f},
    {389, 51, 600, 0.2f},
    {498, 67, 700, 0.2f},
    {447, 107, 800, 0.2f},
    {487, 150, 900, 0.2f},
}};
