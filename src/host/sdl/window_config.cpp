#include "host/sdl/window_config.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/files/output_file.h"
#include "host/keys/keycodes.h"
#include "system/folders.h"

namespace {

// Far beyond any desktop, small enough that no sum of them overflows.
constexpr int Farthest = 1 << 16;
constexpr int Smallest = 160;  // a window smaller than this shows nothing useful
// More than every key of the keyboard is not ours either.
constexpr size_t MostBindings = 256;
constexpr std::string_view KeyPrefix = "key.";
// A config file is a few lines; a larger one is not ours.
constexpr std::streamsize LargestFile = 64 * 1024;

std::optional<int> Number(std::string_view text, int low, int high) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  if (value < low || value > high) return std::nullopt;
  return value;
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

}  // namespace

std::string WindowConfigPath() {
  const std::string folder = SettingsFolder();
  return folder.empty() ? std::string{} : folder + "/window.conf";
}

WindowConfig ParseWindowConfig(std::istream& in) {
  // Size and position count only as pairs: half of one is no place to put a window.
  std::optional<int> x, y, w, h;
  WindowConfig c;
  for (std::string line; std::getline(in, line);) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string_view name = Trimmed(std::string_view(line).substr(0, eq));
    const std::string_view value = Trimmed(std::string_view(line).substr(eq + 1));
    // A bad value leaves what an earlier line said.
    const auto set = [&](std::optional<int>& into, int low, int high) {
      if (const auto v = Number(value, low, high)) into = v;
    };
    if (name == "x") {
      set(x, -Farthest, Farthest);
    } else if (name == "y") {
      set(y, -Farthest, Farthest);
    } else if (name == "width") {
      set(w, Smallest, Farthest);
    } else if (name == "height") {
      set(h, Smallest, Farthest);
    } else if (name == "fullscreen") {
      if (const auto on = Number(value, 0, 1)) c.fullscreen = *on == 1;
    } else if (name == "scale") {
      if (const auto mode = ScaleModeNamed(value)) c.scale = mode;
    } else if (name == "volume") {
      set(c.volume, 0, 100);
    } else if (name.starts_with(KeyPrefix)) {
      const PhysicalKey* from = KeyByCode(name.substr(KeyPrefix.size()));
      const PhysicalKey* to = KeyByCode(value);
      if (!from || !to) continue;
      // A later line for the same key says what it is now; bound back to itself, it is unbound.
      std::erase_if(c.keys, [&](const auto& k) { return k.first == from->usbUsage; });
      if (from != to && c.keys.size() < MostBindings)
        c.keys.emplace_back(from->usbUsage, to->usbUsage);
    }
  }
  if (x && y) {
    c.x = x;
    c.y = y;
  }
  if (w && h) {
    c.w = *w;
    c.h = *h;
  }
  return c;
}

std::string WindowConfigText(const WindowConfig& c) {
  std::ostringstream out;
  out << "# DELVORIX remembers its window here; a line it cannot read is passed over.\n";
  if (c.x && c.y) out << "x=" << *c.x << "\ny=" << *c.y << "\n";
  if (c.w > 0 && c.h > 0) out << "width=" << c.w << "\nheight=" << c.h << "\n";
  out << "fullscreen=" << (c.fullscreen ? 1 : 0) << "\n";
  if (c.scale) out << "scale=" << ScaleModeName(*c.scale) << "\n";
  if (c.volume) out << "volume=" << *c.volume << "\n";
  for (const auto& [from, to] : c.keys) {
    const PhysicalKey* a = KeyByUsage(from);
    const PhysicalKey* b = KeyByUsage(to);
    if (a && b && a->code && b->code) out << KeyPrefix << a->code << "=" << b->code << "\n";
  }
  return out.str();
}

WindowConfig LoadWindowConfig(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return {};
  std::string text(static_cast<size_t>(LargestFile), '\0');
  file.read(text.data(), LargestFile);
  text.resize(static_cast<size_t>(file.gcount()));
  std::istringstream in(text);
  return ParseWindowConfig(in);
}

bool SaveWindowConfig(const std::string& path, const WindowConfig& config, std::string* why) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path target(path);
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), error);
  // Named for this process, so that two games ending together do not write one file.
  const std::string fresh = path + ".new" + std::to_string(getpid());
  OutputFile file(fresh, OutputFile::Mode::Replace);
  if (file.Write(WindowConfigText(config)) && file.Flush() && fsync(fileno(file.stdio())) != 0)
    file.Failed(std::strerror(errno));
  bool done = file.Close();
  std::string failure = file.error();
  if (done && std::rename(fresh.c_str(), path.c_str()) != 0) {
    failure = "cannot write " + path + ": " + std::strerror(errno);
    done = false;
  }
  if (done) return true;
  std::remove(fresh.c_str());
  if (why) *why = failure;
  return false;
}

WindowPlace PlaceOnScreens(const WindowConfig& last, const std::vector<ScreenArea>& screens) {
  if (!last.x || !last.y || screens.empty()) return {};
  // The least of it that can still be taken by the title bar and dragged back.
  constexpr int HoldW = 64, HoldH = 32;
  const int x = *last.x, y = *last.y;
  const int w = std::max(last.w, HoldW), h = std::max(last.h, HoldH);
  // How far the window is from a screen, along each way (0: they overlap that way), and how
  // much of it shows there.
  const auto gap = [](int from, int length, int areaFrom, int areaLength) -> int64_t {
    if (from + length <= areaFrom) return int64_t{areaFrom} - (from + length) + 1;
    if (from >= areaFrom + areaLength) return int64_t{from} - (areaFrom + areaLength) + 1;
    return 0;
  };
  const auto shown = [](int from, int length, int areaFrom, int areaLength) {
    return std::min(from + length, areaFrom + areaLength) - std::max(from, areaFrom);
  };
  int nearest = 0;
  int64_t nearestGap = -1;
  for (size_t i = 0; i < screens.size(); ++i) {
    const ScreenArea& s = screens[i];
    if (shown(x, w, s.x, s.w) >= HoldW && shown(y, h, s.y, s.h) >= HoldH)
      return {x, y, static_cast<int>(i)};
    const int64_t dx = gap(x, w, s.x, s.w), dy = gap(y, h, s.y, s.h);
    const int64_t distance = dx * dx + dy * dy;
    if (nearestGap < 0 || distance < nearestGap) {
      nearestGap = distance;
      nearest = static_cast<int>(i);
    }
  }
  const ScreenArea& s = screens[static_cast<size_t>(nearest)];
  // A window larger than the screen keeps its top-left corner on it.
  const int placedX = std::clamp(x, s.x, s.x + std::max(0, s.w - w));
  const int placedY = std::clamp(y, s.y, s.y + std::max(0, s.h - h));
  return {placedX, placedY, nearest};
}
