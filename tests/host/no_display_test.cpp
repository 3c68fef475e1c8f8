// With nothing to show the window on, the game says so and ends instead of playing unseen.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "run_command.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

TEST(NoDisplay, TheWindowRefusesToPlayUnseenAndSaysHowToRunHeadless) {
  // The picture files are there, so a window that went ahead would play on for ever: the
  // deadline only ends that fault, it is no measure of anything.
  const TempFolder folder("no-display");
  for (const char* picture : {"DELVORIX.OVL", "DELVORIX.OV1"})
    fs::copy_file(fs::path(DELVORIX_BUILD_DIR) / picture, folder.path() / picture);
  const struct Case {
    const char* name;
    const char* env;  // given to env(1); a forced driver never reaches for the display named
    const char* says;
  } cases[] = {
      {"no display at all", "-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER",
       "DISPLAY and WAYLAND_DISPLAY are unset"},
      // libwayland has its own word on this, which SDL let through before the program's.
      {"no display and no XDG_RUNTIME_DIR",
       "-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u XDG_RUNTIME_DIR",
       "DISPLAY and WAYLAND_DISPLAY are unset"},
      {"the offscreen driver", "-u WAYLAND_DISPLAY DISPLAY=:9999 SDL_VIDEODRIVER=offscreen",
       "the video driver \"offscreen\" shows nothing"},
      {"the dummy driver", "-u WAYLAND_DISPLAY DISPLAY=:9999 SDL_VIDEODRIVER=dummy",
       "the video driver \"dummy\" shows nothing"},
      {"a display that is not there", "-u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:9999",
       "the one named by DISPLAY or WAYLAND_DISPLAY cannot be reached"},
  };
  for (const Case& c : cases) {
    const Ran r = RunCommand(std::string("env ") + c.env + " SDL_AUDIODRIVER=dummy timeout 60 " +
                             ShellQuoted(DELVORIX_BINARY) + " 2>&1");
    EXPECT_EQ(r.status, 1) << c.name << ": " << r.out;
    const std::string line = std::string("delvorix: the window needs a display, and ") + c.says +
                             "; delvorix --headless SCRIPT plays a session script without one\n";
    // That line alone, and no game: it never got as far as the title's sound or a score file.
    EXPECT_EQ(r.out, line) << c.name;
    EXPECT_FALSE(fs::exists(folder.path() / "DELVORIX.SCR")) << c.name;
  }
}

TEST(NoDisplay, HeadlessNeedsNone) {
  const TempFolder folder("no-display-headless");
  for (const char* picture : {"DELVORIX.OVL", "DELVORIX.OV1"})
    fs::copy_file(fs::path(DELVORIX_BUILD_DIR) / picture, folder.path() / picture);
  WriteBytes(folder.path() / "session.txt", "at 0.2 dump state.txt\nat 0.3 end\n");
  const Ran r = RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY timeout 60 " +
                           ShellQuoted(DELVORIX_BINARY) + " --headless session.txt 2>&1");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(ReadBytes(folder.path() / "state.txt").find("Score="), std::string::npos);
}

}  // namespace
