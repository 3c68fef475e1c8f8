/*
 * Fills the box before outlining it, so the fill cannot cover the edge.
 */
#include "dialogbox/dialogbox.h"

#include "platform/display.h"

void DrawDialogBox(Machine& pc, int fillColour, int bottom) {
  FillBox(pc, DialogBoxLeft, DialogBoxTop, DialogBoxRight, bottom, fillColour);
  DrawBox(pc, DialogBoxLeft, DialogBoxTop, DialogBoxRight, bottom, DialogBoxEdge);
}
