// The window's cheap test for a new picture: it must see every change the monitor shows and
// ignore what the monitor does not show.
#include "host/picture/monitor.h"

#include <gtest/gtest.h>

#include <memory>

#include "pc/display.h"
#include "pc/machine.h"
#include "runtime/graphics.h"

namespace {

// The "same box drawn again" case repeats this FillBox call with the same arguments, so change
// both together: the second drawing must write to display memory yet leave it as it was.
void Graphics(Machine& m) {
  GraphicsScreen(m);
  FillBox(m, 100, 50, 300, 120, 14);
}
void Text(Machine& m) { TextScreen(m); }
// The shown page runs past the end of display memory into its start.
void WrappedPage(Machine& m) {
  GraphicsScreen(m);
  m.display.shownPage = 60000;
}

// The page covers 60000 to PlaneBytes - 1 and goes on from 0, so this is both the length of the
// wrapped part and the offset of the first byte not shown.
constexpr uint32_t WrappedEnd = 60000 + PageBytes - PlaneBytes;  // first byte past the page

struct Case {
  const char* name;
  // Plain function pointers, so the lambdas in the table can't capture, and Text can serve as a
  // starting picture and as a change.
  void (*prepare)(Machine&);
  void (*change)(Machine&);
  // What the look right after the change must answer.
  bool changed;
};

const Case Cases[] = {
    {"nothing", Graphics, [](Machine&) {}, false},
    {"the same box drawn again", Graphics, [](Machine& m) { FillBox(m, 100, 50, 300, 120, 14); },
     false},
    {"one pixel of the shown page", Graphics, [](Machine& m) { SetPixel(m.display, 0, 5, 5, 4); },
     true},
    {"the last pixel of the shown page", Graphics,
     [](Machine& m) { SetPixel(m.display, 0, 639, 199, 1); }, true},
    {"one bit of plane 3 only", Graphics, [](Machine& m) { m.display.planes[3][8000] ^= 1; }, true},
    {"the byte after the shown page", Graphics,
     [](Machine& m) { m.display.planes[0][PageBytes] = 0xFF; }, false},
    {"a drawing on the other page", Graphics,
     [](Machine& m) { SetPixel(m.display, PageAux, 5, 5, 4); }, false},
    {"showing the other page", Graphics, [](Machine& m) { m.display.shownPage = PageAux; }, true},
    {"to text mode", Graphics, Text, true},
    {"a character of the text screen", Text, [](Machine& m) { m.display.text.chars[100] = 'A'; },
     true},
    {"a colour of the text screen", Text, [](Machine& m) { m.display.text.attrs[0] = 0x17; }, true},
    {"display memory in text mode", Text, [](Machine& m) { m.display.planes[0][0] = 0xFF; }, false},
    {"back to graphics mode", Text, [](Machine& m) { m.display.graphicsMode = true; }, true},
    {"a wrapped page's last byte", WrappedPage,
     [](Machine& m) { m.display.planes[2][WrappedEnd - 1] = 0x80; }, true},
    {"a wrapped page's first byte", WrappedPage,
     [](Machine& m) { m.display.planes[1][60000] = 0x01; }, true},
    {"the byte after a wrapped page", WrappedPage,
     [](Machine& m) { m.display.planes[0][WrappedEnd] = 0xFF; }, false},
};

TEST(MonitorWatch, SeesWhatTheMonitorShowsAndNothingElse) {
  for (const Case& c : Cases) {
    auto m = std::make_unique<Machine>();
    MonitorWatch watch;
    c.prepare(*m);
    EXPECT_TRUE(watch.Changed(m->display)) << c.name << ": the first look";
    EXPECT_FALSE(watch.Changed(m->display)) << c.name << ": a second look at the same";
    c.change(*m);
    // Changed also remembers what it saw, so the order of the looks matters: this one compares
    // with the prepared picture, the next with the changed one.
    EXPECT_EQ(watch.Changed(m->display), c.changed) << c.name;
    EXPECT_FALSE(watch.Changed(m->display)) << c.name << ": the change is kept";
  }
}

TEST(MonitorWatch, AChangeUndoneBeforeTheNextLookIsNoChange) {
  auto m = std::make_unique<Machine>();
  MonitorWatch watch;
  Graphics(*m);
  // Only sets the picture to compare with. Without it the look below would be the first one, which
  // reports a change.
  watch.Changed(m->display);
  SetPixel(m->display, 0, 10, 10, 9);
  // Colour 0 is what the pixel had before, as it lies outside the box that Graphics draws.
  SetPixel(m->display, 0, 10, 10, 0);
  EXPECT_FALSE(watch.Changed(m->display));
}

}  // namespace
