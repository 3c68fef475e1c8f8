#include "host/sdl/presenter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "host/sdl/leak_guard.h"
#include "platform/palette.h"
#include "platform/stop.h"

namespace {

// No texture stands between the picture and the window: the factors are bounded only by sense.
constexpr int kLargestSharpPicture = 1 << 15;
// How long to wait before trying again when the window had nothing to draw on.
constexpr int64_t kRetryNs = 250'000'000;
// Changed rows closer than this are sent as one area: fewer, slightly larger updates.
constexpr int kRowsApart = 8;

int CeilDiv(int a, int b) { return (a + b - 1) / b; }

[[noreturn]] void SdlFailed(const char* what) {
  StopWithError(std::string(what) + ": " + SDL_GetError());
}

// The scaler blends the four bytes of a pixel alike: each channel must be a whole byte.
bool ByteChannels(const SDL_PixelFormat* f) {
  return f->BytesPerPixel == 4 && f->Rloss == 0 && f->Gloss == 0 && f->Bloss == 0 &&
         f->Rshift % 8 == 0 && f->Gshift % 8 == 0 && f->Bshift % 8 == 0;
}

SDL_Rect Offset(const Span2D& s, const PresentLayout& l) {
  return {l.x + s.x0, l.y + s.y0, s.x1 - s.x0, s.y1 - s.y0};
}

// The largest 4:3 rectangle, centred.
PresentLayout FourByThree(int outW, int outH) {
  PresentLayout l;
  if (int64_t{outW} * 3 > int64_t{outH} * 4) {
    l.h = outH;
    l.w = std::max(1, (outH * 4 + 1) / 3);
  } else {
    l.w = outW;
    l.h = std::max(1, (outW * 3 + 2) / 4);
  }
  l.x = (outW - l.w) / 2;
  l.y = (outH - l.h) / 2;
  return l;
}

// Whole factors a (across) and b (down) give pixels b/a as tall as wide, where 4:3 wants 2.4.
// The bands are tried in turn: within about a tenth of 2.4 first, then anything from 2 to 3,
// which is all that a 640 x 480 or 1280 x 960 window allows. low/den <= b/a <= high/den.
constexpr struct { int low, high, den; } kPixelShapes[] = {{13, 16, 6}, {2, 3, 1}};

// Is b/a nearer 2.4 than d/c? Compares |5b - 12a| / a with |5d - 12c| / c.
bool NearerTheShape(int a, int b, int c, int d) {
  return std::abs(5 * b - 12 * a) * c < std::abs(5 * d - 12 * c) * a;
}

// In the first band that has any: the largest picture, then the shape nearest 2.4.
std::optional<PresentLayout> WholeFactors(int outW, int outH) {
  for (const auto& band : kPixelShapes) {
    int bestA = 0, bestB = 0;
    for (int a = 1; a <= outW / ScreenWidth; ++a) {
      for (int b = 1; b <= outH / ScreenHeight; ++b) {
        if (b * band.den < a * band.low || b * band.den > a * band.high) continue;
        const bool larger = a * b > bestA * bestB;
        if (larger || (a * b == bestA * bestB && NearerTheShape(a, b, bestA, bestB))) {
          bestA = a;
          bestB = b;
        }
      }
    }
    if (bestA == 0) continue;
    PresentLayout l;
    l.w = ScreenWidth * bestA;
    l.h = ScreenHeight * bestB;
    l.x = (outW - l.w) / 2;
    l.y = (outH - l.h) / 2;
    l.scaleX = bestA;
    l.scaleY = bestB;
    l.smooth = false;
    return l;
  }
  return std::nullopt;
}

}  // namespace

PresentLayout LayoutFor(int outW, int outH, int maxTextureSize, ScaleMode mode) {
  outW = std::max(outW, 1);
  outH = std::max(outH, 1);
  if (mode == ScaleMode::Whole) {
    if (const auto whole = WholeFactors(outW, outH)) return *whole;
    mode = ScaleMode::Nearest;  // smaller than 640 x 400: no whole factors fit
  }
  PresentLayout l = FourByThree(outW, outH);
  if (mode == ScaleMode::Nearest) {
    l.smooth = false;
    return l;
  }
  // At least the size of the rectangle, so the linear step only ever shrinks a little.
  l.scaleX = std::clamp(CeilDiv(l.w, ScreenWidth), 1, std::max(1, maxTextureSize / ScreenWidth));
  l.scaleY = std::clamp(CeilDiv(l.h, ScreenHeight), 1, std::max(1, maxTextureSize / ScreenHeight));
  return l;
}

WindowSize DefaultWindowSize(int usableW, int usableH) {
  const int k = std::min(usableW / 640, usableH / 480);
  if (k >= 1) return {640 * k, 480 * k};
  const PresentLayout l = LayoutFor(usableW, usableH, 4096);
  return {std::max(l.w, 160), std::max(l.h, 120)};
}

Presenter::Presenter(SDL_Window* window, int refreshHz)
    : window_(window), periodNs_(1'000'000'000LL / std::max(refreshHz, 1)) {
  const SystemLibraryAllocations setUp;
  if (!SDL_GetWindowSurface(window_)) SdlFailed("cannot draw in the window");
}

void Presenter::SetScaleMode(ScaleMode mode) {
  mode_ = mode;
  redraw_ = true;
}

void Presenter::Take(const Frame& frame) {
  if (frame != latest_) ++latestPicture_;
  latest_ = frame;
  changed_ = changed_ || latest_ != shown_;
}

int64_t Presenter::NextDueNs() const {
  if (!changed_ && !redraw_) return INT64_MAX;
  return lastPresentNs_ + periodNs_;
}

void Presenter::PresentIfDue(int64_t realNs) {
  if (realNs < NextDueNs()) return;
  if (!Draw()) {
    // Nothing to draw on for now: try again a while later, and then draw it all.
    redraw_ = true;
    lastPresentNs_ = realNs + kRetryNs - periodNs_;
    return;
  }
  if (changed_) ++newPictures_;
  shown_ = latest_;
  shownPicture_ = latestPicture_;
  ++presents_;
  changed_ = redraw_ = false;
  lastPresentNs_ = realNs;
}

std::vector<Span2D> Presenter::ChangedAreas() const {
  std::vector<Span2D> areas;
  for (int y = 0; y < ScreenHeight; ++y) {
    const uint8_t* was = shown_.data() + y * ScreenWidth;
    const uint8_t* now = latest_.data() + y * ScreenWidth;
    if (std::memcmp(was, now, ScreenWidth) == 0) continue;
    int x0 = 0, x1 = ScreenWidth;
    while (was[x0] == now[x0]) ++x0;
    while (was[x1 - 1] == now[x1 - 1]) --x1;
    if (!areas.empty() && y - areas.back().y1 < kRowsApart) {
      Span2D& a = areas.back();
      a = {std::min(a.x0, x0), a.y0, std::max(a.x1, x1), y + 1};
    } else {
      areas.push_back({x0, y, x1, y + 1});
    }
  }
  return areas;
}

bool Presenter::Draw() {
  // The system libraries finish their set-up of the window's pixels lazily.
  const SystemLibraryAllocations drawing;
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface) return false;
  if (surface->w <= 0 || surface->h <= 0) return false;
  // A new surface starts out empty.
  const bool whole = redraw_ || surface != surface_ || surface->w != surfaceW_ ||
                     surface->h != surfaceH_ || surface->format->format != surfaceFormat_;
  SDL_Surface* target = surface;
  if (!ByteChannels(surface->format)) {
    if (!canvas_ || canvas_->w != surface->w || canvas_->h != surface->h)
      canvas_.reset(
          SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_XRGB8888));
    if (!canvas_) return false;
    target = canvas_.get();
  }
  if (whole) {
    surface_ = surface;
    surfaceW_ = surface->w;
    surfaceH_ = surface->h;
    surfaceFormat_ = surface->format->format;
    scaler_.Configure(LayoutFor(surface->w, surface->h, kLargestSharpPicture, mode_));
    for (int c = 0; c < 16; ++c)
      colours_[c] = SDL_MapRGB(target->format, EgaPalette[c] >> 16 & 0xFF,
                               EgaPalette[c] >> 8 & 0xFF, EgaPalette[c] & 0xFF);
    SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));  // the bars
  }

  const PresentLayout& l = scaler_.layout();
  sent_.clear();
  if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return false;
  auto* origin = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(target->pixels) +
                                             l.y * target->pitch + l.x * 4);
  const int pitch = target->pitch / 4;
  if (whole) {
    scaler_.Render(latest_, colours_, {0, 0, l.w, l.h}, origin, pitch);
    sent_.push_back({0, 0, surface->w, surface->h});
  } else {
    for (const Span2D& changed : ChangedAreas()) {
      const Span2D out = scaler_.Affected(changed);
      scaler_.Render(latest_, colours_, out, origin, pitch);
      sent_.push_back(Offset(out, l));
    }
  }
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
  if (sent_.empty()) return true;
  if (target != surface)
    for (SDL_Rect r : sent_) SDL_BlitSurface(target, &r, surface, &r);
  return SDL_UpdateWindowSurfaceRects(window_, sent_.data(), static_cast<int>(sent_.size())) == 0;
}
