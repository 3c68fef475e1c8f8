/*
 * Draws a message box: the fill first, then the outline over the same corners.
 */
#include "board/dialog_box.h"

#include "runtime/graphics.h"

void DrawDialogBox(Machine& pc, int fillColour, int bottom) {
  FillBox(pc, DialogBoxLeft, DialogBoxTop, DialogBoxRight, bottom, fillColour);
  DrawBox(pc, DialogBoxLeft, DialogBoxTop, DialogBoxRight, bottom, DialogBoxEdge);
}
