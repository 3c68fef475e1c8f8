#pragma once
#include <array>
#include <cstdint>
#include <vector>

// The EGA in its 640 x 200, 16-colour mode: four bit planes of 64 KB, pixel (x, y) of the page
// at byte offset P in byte P + 80*y + x/8 of each plane, leftmost pixel in bit 7.
constexpr int ScreenWidth = 640;
constexpr int ScreenHeight = 200;
constexpr int BytesPerRow = 80;
constexpr int PageBytes = BytesPerRow * ScreenHeight;  // 16000 bytes of each plane
constexpr int PlaneBytes = 65536;
constexpr int32_t PageMain = 0;
constexpr int32_t PageAux = 28000;

constexpr int TextColumns = 80;
constexpr int TextRows = 25;

// What the PC shows before graphics mode is entered and after the game leaves it.
struct TextModeScreen {
  std::array<uint8_t, TextColumns * TextRows> chars{};
  std::array<uint8_t, TextColumns * TextRows> attrs{};  // background << 4 | foreground
  int cursorRow = 1;                                     // 1-based, as the BIOS cursor
  int cursorCol = 1;
};

struct Display {
  std::array<std::array<uint8_t, PlaneBytes>, 4> planes{};
  int32_t drawPage = PageMain;
  int32_t shownPage = PageMain;
  bool graphicsMode = false;  // the PC starts in text mode
  TextModeScreen text;
  std::vector<uint16_t> screenStore;  // filled by SaveScreen, 32001 words
  // Counts the operations that may have changed display memory or what is shown, so that a
  // caller can tell cheaply whether anything was drawn since it last looked.
  uint64_t changes = 0;
};

// Display memory addresses wrap at 64 KB, as on the card.
inline uint32_t PlaneAddress(int32_t page, int x, int y) {
  return static_cast<uint32_t>(page + BytesPerRow * y + x / 8) & (PlaneBytes - 1);
}

// Pixel access for the drawing code; callers keep x, y on the screen.
inline int GetPixel(const Display& d, int32_t page, int x, int y) {
  const uint32_t at = PlaneAddress(page, x, y);
  const int bit = 7 - (x & 7);
  int colour = 0;
  for (int p = 0; p < 4; ++p) colour |= ((d.planes[p][at] >> bit) & 1) << p;
  return colour;
}

inline void SetPixel(Display& d, int32_t page, int x, int y, int colour) {
  const uint32_t at = PlaneAddress(page, x, y);
  const uint8_t mask = static_cast<uint8_t>(0x80 >> (x & 7));
  for (int p = 0; p < 4; ++p) {
    if ((colour >> p) & 1)
      d.planes[p][at] |= mask;
    else
      d.planes[p][at] &= static_cast<uint8_t>(~mask);
  }
}

// Timing of the 60 Hz display that ShowPage and the window animation wait on.
constexpr uint64_t FrameCycles = 1193182 / 60;
// The vertical retrace at the start of each frame lasts about 1.2 ms.
constexpr uint64_t RetraceCycles = 1432;
