#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/display.h"

// What a host shows over the game's picture: its own help page, the demo's banner while the
// computer plays, a message for a moment and, while rewinding, how much of the minute is left.
// Drawn into the picture the host presents, never into the game's display, so the game, its
// screenshots, its recordings and its dumps stay as they are.
// The host's own keys that work where the help page is shown, and then.
struct HelpKeys {
  bool scaling = true, screenshot = true;
  bool rewind = true, save = true, load = true;  // the assists
  bool stats = false;  // the games' history, where the host keeps one
  bool operator==(const HelpKeys&) const = default;
};

struct HostOverlay {
  bool help = false;
  HelpKeys keys;  // those the help page lists
  bool demo = false;
  std::string message;  // a line of at most MessageColumns characters; empty: none
  // While rewinding: the share of the reach still to go back through, 0 to 1.
  std::optional<double> rewindLeft;
  std::vector<std::string> stats;  // the games' history as a page over the help's; empty: none
  bool operator==(const HostOverlay&) const = default;
};
// Where a message shows: at the top of the Board, centred, clear of the frame and the status
// line; the rewind's bar on the row below it.
constexpr int MessageRow = 2;
constexpr int MessageColumns = 60;
constexpr int RewindBarRow = MessageRow + 1;
constexpr int RewindBarColumns = 40;

// The picture as the hosts present it: 640 x 200 colour numbers.
using OverlayFrame = std::array<uint8_t, ScreenWidth * ScreenHeight>;

// Draws `overlay` over `frame` with the game's 8 x 8 font, on the text grid of 80 x 25.
void DrawOverlay(const HostOverlay& overlay, OverlayFrame& frame);

// What a host presents: `frame` itself when nothing is over it, else a copy of it in `scratch`
// with the overlay drawn on.
const OverlayFrame& WithOverlay(const HostOverlay& overlay, const OverlayFrame& frame,
                                OverlayFrame& scratch);

// How to play, as the README has it: lines of at most HelpColumns characters.
constexpr int HelpColumns = 74;
std::vector<std::string_view> HowToPlayLines();
// As the help page shows it: the same, its host keys those that work there and then.
std::vector<std::string> HelpLines(const HelpKeys& keys);

// The demo's banner, which tells the player how to take over.
inline constexpr std::string_view DemoBanner = "DEMO \xC4 press any key to play";
