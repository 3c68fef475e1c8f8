#include "host/sdl/presenter.h"

#include <algorithm>
#include <string>

#include "host/sdl/leak_guard.h"
#include "platform/palette.h"
#include "platform/stop.h"

namespace {

int CeilDiv(int a, int b) { return (a + b - 1) / b; }

[[noreturn]] void SdlFailed(const char* what) {
  StopWithError(std::string(what) + ": " + SDL_GetError());
}

}  // namespace

PresentLayout LayoutFor(int outW, int outH, int maxTextureSize) {
  PresentLayout l;
  outW = std::max(outW, 1);
  outH = std::max(outH, 1);
  if (int64_t{outW} * 3 > int64_t{outH} * 4) {
    l.h = outH;
    l.w = std::max(1, (outH * 4 + 1) / 3);
  } else {
    l.w = outW;
    l.h = std::max(1, (outW * 3 + 2) / 4);
  }
  l.x = (outW - l.w) / 2;
  l.y = (outH - l.h) / 2;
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
    : periodNs_(1'000'000'000LL / std::max(refreshHz, 1)) {
  const SystemLibraryAllocations setUp;
  renderer_.reset(
      SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE));
  if (!renderer_) renderer_.reset(SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE));
  if (!renderer_) SdlFailed("cannot draw in the window");
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer_.get(), &info) == 0 && info.max_texture_width > 0)
    maxTexture_ = std::min(info.max_texture_width, info.max_texture_height);
  ResetDevice();
}

void Presenter::ResetDevice() {
  sharp_.reset();
  sharpW_ = sharpH_ = 0;
  source_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888,
                                  SDL_TEXTUREACCESS_STREAMING, ScreenWidth, ScreenHeight));
  if (!source_) SdlFailed("cannot make a texture");
  SDL_SetTextureScaleMode(source_.get(), SDL_ScaleModeNearest);
  changed_ = redraw_ = true;
}

void Presenter::Take(const Frame& frame) {
  latest_ = frame;
  changed_ = changed_ || latest_ != shown_;
}

int64_t Presenter::NextDueNs() const {
  if (!changed_ && !redraw_) return INT64_MAX;
  return lastPresentNs_ + periodNs_;
}

void Presenter::PresentIfDue(int64_t realNs) {
  if (realNs < NextDueNs()) return;
  Draw();
  lastPresentNs_ = realNs;
}

void Presenter::Draw() {
  // The GL driver finishes its set-up lazily on the first draws.
  const SystemLibraryAllocations drawing;
  if (changed_) {
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(source_.get(), nullptr, &pixels, &pitch) == 0) {
      for (int y = 0; y < ScreenHeight; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch);
        for (int x = 0; x < ScreenWidth; ++x)
          row[x] = 0xFF000000u | EgaPalette[latest_[y * ScreenWidth + x] & 15];
      }
      SDL_UnlockTexture(source_.get());
    }
    shown_ = latest_;
    ++newPictures_;
  }
  SDL_Renderer* r = renderer_.get();
  int outW = 0, outH = 0;
  SDL_GetRendererOutputSize(r, &outW, &outH);
  const PresentLayout l = LayoutFor(outW, outH, maxTexture_);
  const int wantW = ScreenWidth * l.scaleX, wantH = ScreenHeight * l.scaleY;
  if (!sharp_ || sharpW_ != wantW || sharpH_ != wantH) {
    sharp_.reset(
        SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, wantW, wantH));
    sharpW_ = wantW;
    sharpH_ = wantH;
    if (sharp_) SDL_SetTextureScaleMode(sharp_.get(), SDL_ScaleModeLinear);
  }
  const SDL_Rect dst{l.x, l.y, l.w, l.h};
  SDL_Texture* scaled = source_.get();
  if (sharp_ && SDL_SetRenderTarget(r, sharp_.get()) == 0) {
    SDL_RenderCopy(r, source_.get(), nullptr, nullptr);
    SDL_SetRenderTarget(r, nullptr);
    scaled = sharp_.get();
  }
  // Without render targets the picture is still shown, only less sharp.
  SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
  SDL_RenderClear(r);
  SDL_RenderCopy(r, scaled, nullptr, &dst);
  SDL_RenderPresent(r);
  changed_ = redraw_ = false;
  ++presents_;
}
