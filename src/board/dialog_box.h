#pragma once

struct Machine;

// The message box over Board columns 7 to 14 and rows 6 to 7, where the commands, game over and
// the score file's notices speak to the player. The top-ten announcement makes it taller, down
// to the end of row 9.
constexpr int DialogBoxLeft = 194, DialogBoxTop = 80, DialogBoxRight = 433;
constexpr int DialogBoxBottom = 107, DialogBoxTallBottom = 135;
constexpr int DialogBoxEdge = 14;

// Filled in `fillColour`, outlined in the box's edge colour.
void DrawDialogBox(Machine& pc, int fillColour, int bottom = DialogBoxBottom);
