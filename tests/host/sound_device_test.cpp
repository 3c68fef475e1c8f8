// The window's program without a sound device: one line of its own on the terminal, nothing
// from the sound libraries, and the game plays on.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

TEST(SoundDevice, NoneIsOneLineOfOursAndTheGamePlaysOn) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (DISPLAY is not set)";
  const fs::path build = DELVORIX_BUILD_DIR;
  if (!fs::exists(build / "DELVORIX.OVL") || !fs::exists(build / "DELVORIX.OV1"))
    GTEST_SKIP() << "the picture files are not built";
  const fs::path dir = fs::path(testing::TempDir()) / "sound_device_test";
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy_file(build / "DELVORIX.OVL", dir / "DELVORIX.OVL");
  fs::copy_file(build / "DELVORIX.OV1", dir / "DELVORIX.OV1");
  // A replay that ends by itself a second in, after a look at the game.
  std::ofstream(dir / "s.txt") << "at 0.9 dump state.txt\nat 1 end\n";
  // ALSA with a configuration that names no device, whatever cards the machine has.
  std::ofstream(dir / "no-devices.conf") << "# no devices\n";

  const std::string ourLine = "delvorix: no sound device; playing on without sound\n";
  struct Case {
    const char* name;
    std::string env;
    std::string err;
  };
  const Case cases[] = {
      {"no such driver", "SDL_AUDIODRIVER=nonexistent", ourLine},
      {"ALSA finds no device",
       "SDL_AUDIODRIVER=alsa ALSA_CONFIG_PATH=" + Quote((dir / "no-devices.conf").string()),
       ourLine},
      {"a device", "SDL_AUDIODRIVER=dummy", ""},
  };
  for (const Case& c : cases) {
    fs::remove(dir / "out" / "state.txt");
    fs::create_directories(dir / "out");
    const std::string command = "cd " + Quote(dir.string()) + " && env " + c.env + " " +
                                Quote(DELVORIX_BINARY) +
                                " --replay s.txt --replay-outputs out > out.txt 2> err.txt "
                                "< /dev/null";
    const int raw = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << c.name << ": status " << raw;
    EXPECT_EQ(ReadBytes(dir / "err.txt"), c.err) << c.name;
    EXPECT_NE(ReadBytes(dir / "out" / "state.txt").find("\nboard\n"), std::string::npos)
        << c.name << ": the game did not play on";
  }
}

}  // namespace
