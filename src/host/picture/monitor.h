#pragma once
#include <array>
#include <cstdint>

#include "pc/display.h"

// What the monitor shows, in the display's own form: the plane bytes from the shown page's
// offset, the mode and the text screen. Comparing this is far cheaper than drawing the picture,
// and the game rewrites the same pixels (the level clock) many times between real changes.
class MonitorWatch {
 public:
  // True when the monitor would show something else than at the last call (always at the first
  // call); keeps the new state to compare with next time.
  bool Changed(const Display& display);

 private:
  bool Same(const Display& display) const;

  std::array<std::array<uint8_t, PageBytes>, 4> planes_{};  // the shown page, from its offset
  bool graphicsMode_ = false;
  std::array<uint8_t, TextColumns * TextRows> chars_{};
  std::array<uint8_t, TextColumns * TextRows> attrs_{};
  bool first_ = true;
};
