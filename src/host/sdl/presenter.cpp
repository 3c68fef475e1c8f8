/*
 * Draws the latest picture on the window's surface and sends either the changed areas or the whole
 * window. Take stores a picture and marks it pending; PresentIfDue, once NextDueNs has come, calls
 * Draw and counts the picture as shown only if that succeeds. Partial drawing rests on shown_
 * matching the pixels already drawn; where it may not, redraw_ forces a whole one.
 */
#include "host/sdl/presenter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "host/picture/layout.h"
#include "host/sdl/leak_guard.h"
#include "pc/palette.h"
#include "pc/stop.h"

namespace {

// How long to wait before trying again when the window had nothing to draw on.
constexpr int64_t RetryNs = 250'000'000;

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

}  // namespace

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
  // Numbered against the last picture taken, not the last shown: A, B, A counts two changes even
  // if B never reaches the window.
  if (frame != latest_) ++latestPicture_;
  latest_ = frame;
  changed_ = changed_ || latest_ != shown_;
}

int64_t Presenter::NextDueNs() const {
  if (!changed_ && !redraw_) return INT64_MAX;
  // lastPresentNs_ starts at half of INT64_MIN, so the first present is due at once and the sum
  // cannot overflow.
  return lastPresentNs_ + periodNs_;
}

void Presenter::PresentIfDue(int64_t realNs) {
  if (realNs < NextDueNs()) return;
  if (!Draw()) {
    // Nothing to draw on for now: try again a while later, and then draw it all.
    redraw_ = true;
    // NextDueNs adds the period back, so the next try falls exactly RetryNs from now.
    lastPresentNs_ = realNs + RetryNs - periodNs_;
    return;
  }
  if (changed_) ++newPictures_;
  shown_ = latest_;
  shownPicture_ = latestPicture_;
  ++presents_;
  changed_ = redraw_ = false;
  lastPresentNs_ = realNs;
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
    // Kept between draws while the size stays the same, because a partial draw relies on the
    // pixels left from earlier ones.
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
    scaler_.Configure(LayoutFor(surface->w, surface->h, LargestSharpPicture, mode_));
    for (int c = 0; c < 16; ++c)
      colours_[c] = SDL_MapRGB(target->format, EgaPalette[c] >> 16 & 0xFF,
                               EgaPalette[c] >> 8 & 0xFF, EgaPalette[c] & 0xFF);
    SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));  // the bars
  }

  const PresentLayout& l = scaler_.layout();
  sent_.clear();
  if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return false;
  // The origin is the picture's top left corner, inside the bars, so the scaler's coordinates
  // start at 0 there and Offset shifts them back for the window. SDL's pitch is in bytes, the
  // scaler's in pixels.
  auto* origin = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(target->pixels) +
                                             l.y * target->pitch + l.x * 4);
  const int pitch = target->pitch / 4;
  if (whole) {
    scaler_.Render(latest_, colours_, {0, 0, l.w, l.h}, origin, pitch);
    sent_.push_back({0, 0, surface->w, surface->h});
  } else {
    for (const Span2D& changed : ChangedAreas(shown_, latest_)) {
      const Span2D out = scaler_.Affected(changed);
      scaler_.Render(latest_, colours_, out, origin, pitch);
      sent_.push_back(Offset(out, l));
    }
  }
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
  // No area differs, so there is nothing to send, and the present still counts as done.
  if (sent_.empty()) return true;
  // Each rectangle is copied because SDL_BlitSurface writes the clipped result into its
  // destination rectangle, and sent_ is still needed below.
  if (target != surface)
    for (SDL_Rect r : sent_) SDL_BlitSurface(target, &r, surface, &r);
  return SDL_UpdateWindowSurfaceRects(window_, sent_.data(), static_cast<int>(sent_.size())) == 0;
}
