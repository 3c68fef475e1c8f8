#pragma once
#include <SDL.h>

#include <array>
#include <cstdint>
#include <memory>

#include "platform/display.h"

// Where the 640 x 200 picture goes in an output of outW x outH: the largest 4:3 rectangle,
// centred (black bars around it), and the whole factors of the sharp intermediate picture.
struct PresentLayout {
  int x = 0, y = 0, w = 0, h = 0;
  int scaleX = 1, scaleY = 1;
};
PresentLayout LayoutFor(int outW, int outH, int maxTextureSize);

// The default window: the largest multiple of 640 x 480 that fits the usable desktop, or the
// largest 4:3 size that fits when not even 640 x 480 does.
struct WindowSize {
  int w = 640, h = 480;
};
WindowSize DefaultWindowSize(int usableW, int usableH);

struct SdlDeleter {
  void operator()(SDL_Window* p) const { SDL_DestroyWindow(p); }
  void operator()(SDL_Renderer* p) const { SDL_DestroyRenderer(p); }
  void operator()(SDL_Texture* p) const { SDL_DestroyTexture(p); }
};
template <typename T>
using SdlPtr = std::unique_ptr<T, SdlDeleter>;

// Shows the monitor's picture in the window: each pixel blown up by whole factors with no
// filtering, then that picture scaled linearly into the 4:3 rectangle, so edges stay crisp
// and all rows come out equally tall.
class Presenter {
 public:
  using Frame = std::array<uint8_t, ScreenWidth * ScreenHeight>;

  Presenter(SDL_Window* window, int refreshHz);  // throws ProgramExit when no renderer can be made
  // Takes the monitor's current picture; it is presented when it differs from the last one.
  void Take(const Frame& frame);
  void Invalidate() { redraw_ = true; }  // exposed, resized: draw again
  void ResetDevice();                    // the renderer lost its textures
  // Presents if something is pending and a refresh period has passed since the last present.
  void PresentIfDue(int64_t realNs);
  // When a pending present may happen, or INT64_MAX when nothing is pending.
  int64_t NextDueNs() const;
  int presents() const { return presents_; }
  int newPictures() const { return newPictures_; }  // presents that showed a changed picture
  const Frame& shown() const { return shown_; }     // the picture last presented

 private:
  void Draw();

  SdlPtr<SDL_Renderer> renderer_;
  SdlPtr<SDL_Texture> source_;  // 640 x 200, nearest
  SdlPtr<SDL_Texture> sharp_;   // whole-factor upscale, linear
  int sharpW_ = 0, sharpH_ = 0;
  int maxTexture_ = 4096;
  int64_t periodNs_;
  int64_t lastPresentNs_ = INT64_MIN / 2;
  Frame shown_{};   // what the window shows
  Frame latest_{};  // what the monitor shows now
  bool changed_ = true;
  bool redraw_ = true;
  int presents_ = 0;
  int newPictures_ = 0;
};
