#pragma once
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/picture/scaler.h"

// Where the window was and how it looked, remembered between runs as a few name=value lines.
struct WindowConfig {
  std::optional<int> x, y;  // the frame's top-left corner on the desktop; none: centred
  int w = 0, h = 0;         // the size out of fullscreen; 0: the default size
  bool fullscreen = false;
  std::optional<ScaleMode> scale;
  std::optional<int> volume;  // 0..100; none: full
  // Keys of the keyboard that act as others (USB usages): "key.KeyJ=ArrowLeft", for another
  // layout or the other hand. What a key acts as is what the game and a recording see.
  std::vector<std::pair<uint8_t, uint8_t>> keys;
  bool operator==(const WindowConfig&) const = default;
};

// $XDG_CONFIG_HOME/delvorix/window.conf, else ~/.config/delvorix/window.conf; empty when there is
// neither an absolute XDG_CONFIG_HOME nor a HOME.
std::string WindowConfigPath();

// A line that is not name=value with a name and value it knows is passed over, and so is a
// value out of range: a damaged file costs at most what it damaged.
WindowConfig ParseWindowConfig(std::istream& in);
std::string WindowConfigText(const WindowConfig& config);
// Nothing there, or nothing readable: the defaults.
WindowConfig LoadWindowConfig(const std::string& path);
// Makes the folder, writes a new file beside the old and renames it over, so that a crash
// leaves the old file or the new one, never half of one. False when it could not, with `why`
// (the file and the reason) when given.
bool SaveWindowConfig(const std::string& path, const WindowConfig& config,
                      std::string* why = nullptr);

// A display's usable part of the desktop.
struct ScreenArea {
  int x = 0, y = 0, w = 0, h = 0;
};
struct WindowPlace {
  std::optional<int> x, y;  // none: centred
  int screen = 0;           // the display it opens on
  bool operator==(const WindowPlace&) const = default;
};
// Where the window remembered in `last` opens: where it was, if enough of it shows on one of the
// screens to take hold of; else (a monitor unplugged since, a damaged file) moved the least way
// that puts it inside the nearest screen.
WindowPlace PlaceOnScreens(const WindowConfig& last, const std::vector<ScreenArea>& screens);
