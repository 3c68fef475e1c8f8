// The start of a run: the title's pace, and without the picture files the message, its five
// seconds and the end.
#include "shell/startup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>

#include "pc/display.h"
#include "pc/machine.h"
#include "pc/stop.h"
#include "shell/title.h"
#include "state/game.h"
#include "temp_folder.h"
#include "test_hosts.h"

namespace {

constexpr const char* Missing = "MISSING FILES...  NEEDS DELVORIX.OVL & DELVORIX.OV1";

// Text row 10 of the text screen, as the reader sees it.
std::string Row10(const Machine& m) {
  std::string row;
  for (int col = 0; col < TextColumns; ++col)
    row += static_cast<char>(m.display.text.chars[9 * TextColumns + col]);
  return row;
}

TEST(MissingFiles, TheMessageStaysFiveSecondsThenTheScreenIsClearedAndTheRunFails) {
  struct Case {
    const char* name;
    bool ovl, ov1;
  } const cases[] = {
      {"neither", false, false}, {"only the sprites", true, false}, {"only the map", false, true}};
  for (const Case& c : cases) {
    TempFolder folder("missing");
    if (c.ovl) std::ofstream("DELVORIX.OVL") << "x";
    if (c.ov1) std::ofstream("DELVORIX.OV1") << "x";
    Machine m;
    WatchHost<std::string> host;
    host.look = Row10;
    host.mergeSame = true;
    m.host = &host;
    int status = -1;
    std::string told;
    try {
      RunProgram(m);
    } catch (const ProgramExit& e) {
      status = e.status;
      told = e.message;
    }
    EXPECT_EQ(status, 1) << c.name;
    EXPECT_EQ(told, Missing) << c.name << ": the host has nothing to tell the terminal";
    uint64_t shown = 0;
    for (const auto& w : host.waits)
      if (w.picture.find(Missing) != std::string::npos) shown += w.to - w.from;
    // WaitSeconds(5): 90 tick changes, the first of them anywhere in the tick it starts in.
    EXPECT_GT(shown, Ticks(89)) << c.name;
    EXPECT_LE(shown, Ticks(90)) << c.name;
    EXPECT_EQ(Row10(m).find(Missing), std::string::npos) << c.name << ": not cleared";
  }
}

// What the player sees: the shown page and a fingerprint of it.
std::pair<int32_t, size_t> ShownPicture(const Machine& m) {
  std::string pixels;
  for (int y = 0; y < ScreenHeight; ++y)
    for (int x = 0; x < ScreenWidth; ++x)
      pixels += static_cast<char>(GetPixel(m.display, m.display.shownPage, x, y));
  return {m.display.shownPage, std::hash<std::string>{}(pixels)};
}

TEST(Title, TheLogoStandsAloneForOneSecond) {
  TempFolder folder("title");
  std::filesystem::copy_file(std::filesystem::path(DELVORIX_BUILD_DIR) / "DELVORIX.OVL",
                             folder.path() / "DELVORIX.OVL");
  Machine m;
  Game game(m);
  WatchHost<std::pair<int32_t, size_t>> host;
  host.look = ShownPicture;
  host.mergeSame = true;
  m.host = &host;
  ShowTitle(game);
  m.host = nullptr;
  // The blue page is shown while the sheet loads; the main page then shows the logo on blue
  // until the middle window grows: 18 tick changes, and the flip's wait for the display.
  const auto isPage = [](int32_t page) {
    return [page](const auto& w) { return w.picture.first == page; };
  };
  const auto blue = std::find_if(host.waits.begin(), host.waits.end(), isPage(PageAux));
  const auto logo = std::find_if(blue, host.waits.end(), isPage(PageMain));
  ASSERT_NE(logo, host.waits.end());
  const uint64_t shown = logo->to - logo->from;
  EXPECT_GT(shown, Ticks(17));
  EXPECT_LT(shown, Ticks(19));
}

}  // namespace
