#include "host/picture/monitor.h"

#include <algorithm>
#include <cstring>

namespace {

// A page runs on past the end of the plane into its start, as the card's addresses wrap.
struct PageSpan {
  uint32_t start;
  uint32_t firstLength;  // bytes before the wrap; the rest come from plane offset 0
};

PageSpan SpanOf(int32_t page) {
  const uint32_t start = PlaneAddress(page, 0, 0);
  return {start, std::min<uint32_t>(PageBytes, PlaneBytes - start)};
}

}  // namespace

bool MonitorWatch::Same(const Display& d) const {
  if (first_ || d.graphicsMode != graphicsMode_) return false;
  if (!d.graphicsMode) return d.text.chars == chars_ && d.text.attrs == attrs_;
  const PageSpan span = SpanOf(d.shownPage);
  for (int p = 0; p < 4; ++p) {
    const uint8_t* plane = d.planes[p].data();
    if (std::memcmp(planes_[p].data(), plane + span.start, span.firstLength) != 0 ||
        std::memcmp(planes_[p].data() + span.firstLength, plane, PageBytes - span.firstLength) != 0)
      return false;
  }
  return true;
}

bool MonitorWatch::Changed(const Display& d) {
  if (Same(d)) return false;
  first_ = false;
  graphicsMode_ = d.graphicsMode;
  chars_ = d.text.chars;
  attrs_ = d.text.attrs;
  const PageSpan span = SpanOf(d.shownPage);
  for (int p = 0; p < 4; ++p) {
    const uint8_t* plane = d.planes[p].data();
    std::memcpy(planes_[p].data(), plane + span.start, span.firstLength);
    std::memcpy(planes_[p].data() + span.firstLength, plane, PageBytes - span.firstLength);
  }
  return true;
}
