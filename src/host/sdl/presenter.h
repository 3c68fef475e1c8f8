#pragma once
#include <SDL.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/picture/scaler.h"
#include "pc/display.h"
#include "runtime/graphics.h"

struct SdlDeleter {
  void operator()(SDL_Window* p) const { SDL_DestroyWindow(p); }
  void operator()(SDL_Surface* p) const { SDL_FreeSurface(p); }
};
template <typename T>
using SdlPtr = std::unique_ptr<T, SdlDeleter>;

// Shows the monitor's picture in the window, scaled as chosen (see PictureScaler), through the
// window's own surface: a change redraws and sends only the part of the window it covers, so
// a clock ticking on the status line costs a few thousand pixels, not the whole window.
class Presenter {
 public:
  using Frame = PictureScaler::Frame;

  Presenter(SDL_Window* window, int refreshHz);  // throws ProgramExit when it cannot draw there
  // Takes the monitor's current picture; it is presented when it differs from the last one.
  void Take(const Frame& frame);
  void Invalidate() { redraw_ = true; }  // exposed, resized: draw all again
  void SetScaleMode(ScaleMode mode);     // drawn all again at the next present
  ScaleMode scaleMode() const { return mode_; }
  // Presents if something is pending and a refresh period has passed since the last present.
  void PresentIfDue(int64_t realNs);
  // When a pending present may happen, or INT64_MAX when nothing is pending.
  int64_t NextDueNs() const;
  int presents() const { return presents_; }
  int newPictures() const { return newPictures_; }  // presents that showed a changed picture
  const Frame& shown() const { return shown_; }     // the picture last presented
  // Pictures are numbered as they are taken, one more for each unlike the one before: the
  // number of the latest taken and of the one last presented.
  uint64_t latestPicture() const { return latestPicture_; }
  uint64_t shownPicture() const { return shownPicture_; }
  // The parts of the window that the last present sent to the screen.
  const std::vector<SDL_Rect>& sent() const { return sent_; }

 private:
  bool Draw();  // false when the window had nothing to draw on

  SDL_Window* window_;
  ScaleMode mode_ = ScaleMode::Sharp;
  PictureScaler scaler_;
  std::array<uint32_t, 16> colours_{};    // the palette as pixels of the surface drawn on
  SdlPtr<SDL_Surface> canvas_;            // for windows whose pixels are not 8-bit RGB words
  const SDL_Surface* surface_ = nullptr;  // the one drawn on last, and its size and format
  int surfaceW_ = 0, surfaceH_ = 0;
  uint32_t surfaceFormat_ = 0;
  int64_t periodNs_;
  int64_t lastPresentNs_ = INT64_MIN / 2;
  Frame shown_{};   // what the window shows
  Frame latest_{};  // what the monitor shows now
  bool changed_ = true;
  bool redraw_ = true;
  int presents_ = 0;
  int newPictures_ = 0;
  uint64_t latestPicture_ = 0, shownPicture_ = 0;
  std::vector<SDL_Rect> sent_;
};
