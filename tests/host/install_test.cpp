// What a player gets: --help that names every option and key, and an installed tree whose
// launcher sets up the game folder as ./run does.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "run_command.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Each text only has to occur somewhere in the output, so order and layout are free. The
// single-letter keys are the exception: "\n  P " asks for a line that starts with two spaces and
// the letter, since a bare P would be found inside other words.
TEST(Help, NamesEveryOptionAndEveryKey) {
  const Ran help = RunShell(ShellQuoted(DELVORIX_BINARY) + " --help");
  EXPECT_EQ(help.status, 0);
  const char* named[] = {
      // The options.
      "--fullscreen",
      "--scale",
      "sharp",
      "whole",
      "nearest",
      "--record FILE",
      "--replay FILE",
      "--replay-outputs DIR",
      "--autoplay",
      "--headless SCRIPT",
      "--wav FILE",
      "--game-folder DIR",
      "--pictures DIR",
      "--help",
      "--version",
      "window.conf",
      // The game's keys.
      "arrow keys",
      "keypad 8 2 4 6",
      "\n  P ",
      "\n  S ",
      "\n  R ",
      "\n  H ",
      "\n  Q ",
      "Y, N",
      "Enter",
      "initials",
      // The window's.
      "Alt+Enter, F11",
      "F10",
      "F12",
      "delvorix-NNN.png",
      // The controller's.
      "d-pad",
      "left stick",
      "A, B, X, Y",
      "Enter, Escape, N, Y",
      "Start",
      "P (pause)",
  };
  // EXPECT rather than ASSERT, so one run lists every missing text.
  for (const char* text : named) EXPECT_NE(help.out.find(text), std::string::npos) << text;
}

// Each case is a complete command line that must end with status 2 and a message starting with
// "delvorix: ". The test makes no x.txt, so the headless cases must be refused for their options
// and not for the script.
TEST(Options, WrongOnesAreRefusedWithStatusTwoAndWhy) {
  const struct Case {
    const char* args;
    const char* says;
  } cases[] = {
      {"--scale", "--scale needs sharp, whole or nearest"},
      {"--scale blurry", "no scaling is called blurry"},
      {"--fullscreen --headless x.txt", "--headless runs without a window"},
      {"--scale whole --headless x.txt", "--headless runs without a window"},
      {"--window", "unknown option --window"},
  };
  for (const Case& c : cases) {
    const Ran r = RunShell(ShellQuoted(DELVORIX_BINARY) + " " + c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_NE(r.out.find(std::string("delvorix: ") + c.says), std::string::npos)
        << c.args << ": " << r.out;
  }
}

// The size of a PNG, and whether its corner is clear and something in it is not.
struct Icon {
  int w = 0, h = 0;
  bool cornerClear = false, somethingOpaque = false;
};

// Reads with libpng's simplified interface in its fixed order: version, begin, format, finish. A
// file that is missing or not a PNG gives nullopt instead of a failure here, so the caller has to
// check.
std::optional<Icon> ReadIcon(const fs::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  // The format is set after the header is read and before the size is worked out, because
  // PNG_IMAGE_SIZE depends on it. At four bytes a pixel, a 32 x 32 icon needs 4096 bytes, whatever
  // format the file itself uses.
  image.format = PNG_FORMAT_RGBA;
  std::vector<png_byte> rgba(PNG_IMAGE_SIZE(image));
  // No background colour is given, so the alpha values survive, and a row stride of 0 means rows
  // without padding, which the indexing below relies on.
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) return std::nullopt;
  // Byte 3 is the alpha of the top left pixel; 0 is fully clear.
  Icon icon{static_cast<int>(image.width), static_cast<int>(image.height), rgba[3] == 0, false};
  // Steps from alpha to alpha: 3, 7, 11 and so on. Only 255 counts, so a picture that is half
  // transparent throughout does not pass as opaque.
  for (size_t i = 3; i < rgba.size(); i += 4) icon.somethingOpaque |= rgba[i] == 255;
  return icon;
}

// Installs the build into a folder of its own before each test, so a test may change the installed
// tree, as the launcher test does when it replaces the game, without touching the build or another
// test.
class Installed : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = std::make_unique<TempFolder>("install");
    prefix_ = work_->path() / "prefix";
    const Ran install =
        RunShell(ShellQuoted(DELVORIX_CMAKE) + " --install " + ShellQuoted(DELVORIX_BUILD_DIR) +
                 " --prefix " + ShellQuoted(prefix_.string()));
    // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
    // half-installed tree.
    ASSERT_EQ(install.status, 0) << install.out;
  }
  std::unique_ptr<TempFolder> work_;
  fs::path prefix_;
};

TEST_F(Installed, TheGameItsPicturesADesktopEntryAndIcons) {
  const fs::path build = DELVORIX_BUILD_DIR;
  // Masks out the owner's execute bit alone, so the other permission bits do not matter.
  EXPECT_EQ(fs::status(prefix_ / "bin/delvorix").permissions() & fs::perms::owner_exec,
            fs::perms::owner_exec);
  EXPECT_TRUE(fs::exists(prefix_ / "libexec/delvorix/delvorix"));
  for (const char* picture : {"DELVORIX.OVL", "DELVORIX.OV1"})
    EXPECT_EQ(ReadBytes(prefix_ / "share/delvorix" / picture), ReadBytes(build / picture))
        << picture;
  // The page is compared after unpacking, because the compressed bytes need not be the same from
  // one gzip to another.
  const Ran manual =
      RunShell("gzip -dc " + ShellQuoted((prefix_ / "share/man/man6/delvorix.6.gz").string()));
  EXPECT_EQ(manual.status, 0) << manual.out;
  EXPECT_EQ(manual.out, ReadBytes(fs::path(DELVORIX_SOURCE_DIR) / "docs/delvorix.6"));
  const std::string entry = ReadBytes(prefix_ / "share/applications/delvorix.desktop");
  // Looking backwards from position 0 can only match at the very start, so this asks whether the
  // entry begins with its group header.
  EXPECT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u) << entry;
  // The newline at the end of each line keeps a longer value from passing. Exec must hold the full
  // path under this prefix, in quotes, so the entry works without the launcher being on the PATH.
  const std::string lines[] = {"Type=Application\n", "Name=DELVORIX\n", "Icon=delvorix\n",
                               "Terminal=false\n",
                               "Exec=\"" + (prefix_ / "bin/delvorix").string() + "\"\n"};
  for (const std::string& line : lines)
    EXPECT_NE(entry.find(line), std::string::npos) << line << "in\n" << entry;
  for (const int size : {32, 64}) {
    const std::string name = std::to_string(size) + "x" + std::to_string(size);
    const auto icon = ReadIcon(prefix_ / "share/icons/hicolor" / name / "apps/delvorix.png");
    // This must stop the test, since the icon is dereferenced right after.
    ASSERT_TRUE(icon) << name;
    EXPECT_EQ(icon->w, size);
    EXPECT_EQ(icon->h, size);
    EXPECT_TRUE(icon->cornerClear) << name;
    EXPECT_TRUE(icon->somethingOpaque) << name;
  }
}

// The launcher gives the window its game folder and the installed pictures, and takes the paths
// of the command line from where it was started; the game itself is a stand-in that says how it
// was started. The launcher itself makes and copies nothing: that waits for the game.
TEST_F(Installed, TheLauncherPlaysInTheGameFolderAndLeavesTheScoresAlone) {
  const fs::path home = work_->path() / "home";
  fs::create_directories(prefix_ / "elsewhere");
  fs::create_symlink(prefix_ / "bin/delvorix", prefix_ / "elsewhere/delvorix");
  const fs::path game = prefix_ / "libexec/delvorix/delvorix";
  const fs::path ran = work_->path() / "ran.txt";
  fs::remove(game);
  WriteBytes(game,
             "#!/bin/sh\nprintf '%s\\n' \"$PWD\" \"$@\" > " + ShellQuoted(ran.string()) + "\n");
  fs::permissions(game, fs::perms::owner_all);
  const struct Case {
    const char* name;
    std::optional<std::string> dataHome;  // XDG_DATA_HOME, or unset
    fs::path folder;                      // where the game should play
    const char* launcher;
  } cases[] = {
      {"by default", std::nullopt, home / ".local/share/delvorix", "bin/delvorix"},
      {"XDG_DATA_HOME", (work_->path() / "data").string(), work_->path() / "data/delvorix",
       "bin/delvorix"},
      {"a relative XDG_DATA_HOME is passed over", "relative", home / ".local/share/delvorix",
       "bin/delvorix"},
      {"started through a link", std::nullopt, home / ".local/share/delvorix",
       "elsewhere/delvorix"},
  };
  const fs::path elsewhere = work_->path() / "started-from";  // not the game folder
  fs::create_directories(elsewhere);
  for (const Case& c : cases) {
    fs::remove_all(home);
    fs::remove_all(c.folder);
    fs::create_directories(c.folder);
    WriteBytes(c.folder / "DELVORIX.SCR", "the player's scores");
    WriteBytes(c.folder / "DELVORIX.OVL", "an old picture file");
    const std::string env = "env -i PATH=/usr/bin:/bin HOME=" + ShellQuoted(home.string()) +
                            (c.dataHome ? " XDG_DATA_HOME=" + ShellQuoted(*c.dataHome) : "");
    const Ran r = RunShell("cd " + ShellQuoted(elsewhere.string()) + " && " + env + " " +
                           ShellQuoted((prefix_ / c.launcher).string()) + " --record rec.txt");
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.out;
    // The pictures' folder as the launcher finds it from where it is: the installed one.
    const std::string said = ReadBytes(ran);
    const std::string before = elsewhere.string() + "\n--game-folder\n" + c.folder.string() +
                               "\n--make-game-folder\n--pictures\n";
    ASSERT_EQ(said.rfind(before, 0), 0u) << c.name << ": " << said;
    const std::string pictures =
        said.substr(before.size(), said.find('\n', before.size()) - before.size());
    EXPECT_TRUE(fs::equivalent(pictures, prefix_ / "share/delvorix")) << c.name << ": " << pictures;
    EXPECT_EQ(said.substr(before.size() + pictures.size()), "\n--record\nrec.txt\n") << c.name;
    EXPECT_EQ(ReadBytes(c.folder / "DELVORIX.SCR"), "the player's scores") << c.name;
    EXPECT_EQ(ReadBytes(c.folder / "DELVORIX.OVL"), "an old picture file") << c.name;
    std::vector<std::string> files;
    for (const auto& f : fs::directory_iterator(c.folder)) files.push_back(f.path().filename());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"DELVORIX.OVL", "DELVORIX.SCR"})) << c.name;
  }
}

// A headless session through the launcher keeps to the folder it was started in: a relative
// script is found, its dump lands there, and the player's game folder is not touched at all.
TEST_F(Installed, AHeadlessSessionThroughTheLauncherNeverTouchesTheGameFolder) {
  const fs::path home = work_->path() / "home";
  const fs::path folder = home / ".local/share/delvorix";
  fs::create_directories(folder);
  WriteBytes(folder / "DELVORIX.SCR", "the player's scores");
  WriteBytes(folder / "DELVORIX.OVL", "an old picture file");
  const fs::path elsewhere = work_->path() / "started-from";
  fs::create_directories(elsewhere / "scripts");
  // The dump comes before the end, and its relative name must be resolved against the starting
  // folder, where it is looked for below.
  WriteBytes(elsewhere / "scripts/session.txt", "at 20 dump state.txt\nat 21 end\n");
  const Ran r = RunShell("cd " + ShellQuoted(elsewhere.string()) +
                         " && env -i PATH=/usr/bin:/bin HOME=" + ShellQuoted(home.string()) + " " +
                         ShellQuoted((prefix_ / "bin/delvorix").string()) +
                         " --headless scripts/session.txt");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(ReadBytes(elsewhere / "state.txt").find("\nboard\n"), std::string::npos) << r.out;
  // The pictures must not be copied into the starting folder either.
  EXPECT_FALSE(fs::exists(elsewhere / "DELVORIX.OVL"));
  EXPECT_EQ(ReadBytes(folder / "DELVORIX.SCR"), "the player's scores");
  EXPECT_EQ(ReadBytes(folder / "DELVORIX.OVL"), "an old picture file");
  // The folder was made without this file, so its presence would mean that the pictures had been
  // set up there.
  EXPECT_FALSE(fs::exists(folder / "DELVORIX.OV1"));
  EXPECT_FALSE(fs::exists(folder / "state.txt"));
}

// Asking the installed command about itself, or asking it wrongly, leaves the player's home as
// it was: no game folder, no pictures copied. --help says where the game keeps its files.
TEST_F(Installed, HelpVersionAndAWrongOptionLeaveTheHomeAsItWas) {
  const fs::path home = work_->path() / "home";
  const struct Case {
    const char* args;
    int status;
    const char* says;
  } cases[] = {
      {"--help", 0, "read and written in\n"},
      {"-h", 0, "read and written in\n"},
      {"--version", 0, "delvorix " DELVORIX_VERSION " (commit "},
      {"--window", 2, "unknown option --window"},
      {"--fullscreen --scale blurry", 2, "no scaling is called blurry"},
      {"--help --window", 2, "unknown option --window"},
  };
  for (const Case& c : cases) {
    fs::remove_all(home);
    fs::create_directories(home);
    const Ran r = RunShell("cd " + ShellQuoted(work_->path().string()) +
                           " && env -i PATH=/usr/bin:/bin HOME=" + ShellQuoted(home.string()) +
                           " " + ShellQuoted((prefix_ / "bin/delvorix").string()) + " " + c.args);
    EXPECT_EQ(r.status, c.status) << c.args << ": " << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << ": " << r.out;
    EXPECT_TRUE(fs::is_empty(home)) << c.args << ": " << fs::directory_iterator(home)->path();
  }
  const Ran help = RunShell("env -i PATH=/usr/bin:/bin HOME=" + ShellQuoted(home.string()) + " " +
                            ShellQuoted((prefix_ / "bin/delvorix").string()) + " --help");
  EXPECT_NE(
      help.out.find("read and written in\n" + (home / ".local/share/delvorix").string() + ".\n"),
      std::string::npos)
      << help.out;
}

// The game folder, when asked for, is made as the game first uses it, with the folders above it,
// and only then.
TEST(GameFolder, IsMadeOnceTheOptionsAreGood) {
  const TempFolder work("game-folder");
  const fs::path folder = work.path() / "data/delvorix";
  const fs::path script = work.path() / "session.txt";
  WriteBytes(script, "at 1 dump state.txt\nat 1.1 end\n");
  const std::string game = ShellQuoted(DELVORIX_BINARY) + " --game-folder " +
                           ShellQuoted(folder.string()) + " --make-game-folder --pictures " +
                           ShellQuoted(DELVORIX_BUILD_DIR);
  const struct Case {
    const char* args;
    int status;
  } cases[] = {{"--version", 0}, {"--help", 0}, {"--headless", 2}, {"--volume 101", 2}};
  for (const Case& c : cases) {
    const Ran r = RunShell(game + " " + c.args);
    EXPECT_EQ(r.status, c.status) << c.args << ": " << r.out;
    EXPECT_FALSE(fs::exists(work.path() / "data")) << c.args;
  }
  const Ran r = RunShell(game + " --headless " + ShellQuoted(script.string()));
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(ReadBytes(folder / "state.txt").find("Score="), std::string::npos) << r.out;
}

// The version, and the commit: git's own where the source is a checkout.
TEST(Version, NamesTheVersionAndTheCommit) {
  const Ran r = RunShell(ShellQuoted(DELVORIX_BINARY) + " --version");
  EXPECT_EQ(r.status, 0);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(
      r.out, m, std::regex("delvorix " DELVORIX_VERSION " \\(commit ([0-9a-f]{12}|unknown)\\)\n")))
      << r.out;
  const Ran git = RunShell("git -C " + ShellQuoted(DELVORIX_SOURCE_DIR) +
                           " rev-parse --short=12 HEAD 2>/dev/null");
  if (git.status == 0 && fs::exists(fs::path(DELVORIX_SOURCE_DIR) / ".git")) {
    EXPECT_EQ(m[1].str() + "\n", git.out);
  }
}

// man finds the pages beside the folders of PATH: with the installed bin/ on PATH, as for any
// user whose ~/.local/bin is on it, man delvorix works.
TEST_F(Installed, ManFindsBothPagesThroughPath) {
  if (RunShell("command -v man >/dev/null").status != 0) GTEST_SKIP() << "man is not installed";
  const struct Case {
    const char* args;
    fs::path page;
  } cases[] = {{"delvorix", prefix_ / "share/man/man6/delvorix.6.gz"},
               {"5 delvorix-script", prefix_ / "share/man/man5/delvorix-script.5.gz"}};
  for (const Case& c : cases) {
    const Ran r = RunShell("env -i HOME=" + ShellQuoted(work_->path().string()) +
                           " PATH=" + ShellQuoted((prefix_ / "bin").string()) +
                           ":/usr/bin:/bin man -w " + c.args);
    EXPECT_EQ(r.status, 0) << c.args << ": " << r.out;
    EXPECT_EQ(r.out, c.page.string() + "\n") << c.args;
  }
}

// tools/uninstall.sh (./run --uninstall) takes away everything the install put in, and nothing
// of the player's: the scores and saves in the game folder, which is the pictures' folder too.
TEST_F(Installed, UninstallRemovesAllItInstalledAndNothingElse) {
  const fs::path folder = prefix_ / "share/delvorix";
  WriteBytes(folder / "DELVORIX.SCR", "the player's scores");
  WriteBytes(folder / "delvorix-save-1.txt", "at 1 end\n");
  WriteBytes(prefix_ / "share/applications/other.desktop", "someone else's");
  const Ran r =
      RunShell(ShellQuoted((fs::path(DELVORIX_SOURCE_DIR) / "tools/uninstall.sh").string()) + " " +
               ShellQuoted(prefix_.string()));
  EXPECT_EQ(r.status, 0) << r.out;
  std::vector<std::string> left;
  for (const auto& f : fs::recursive_directory_iterator(prefix_))
    if (!f.is_directory()) left.push_back(fs::relative(f.path(), prefix_).string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"share/applications/other.desktop",
                                            "share/delvorix/DELVORIX.SCR",
                                            "share/delvorix/delvorix-save-1.txt"}));
  EXPECT_FALSE(fs::exists(prefix_ / "libexec/delvorix"));
  EXPECT_FALSE(fs::exists(prefix_ / "share/doc/delvorix"));
  EXPECT_NE(r.out.find("the game folder " + folder.string() + " is the player's and stays"),
            std::string::npos)
      << r.out;
}

// In a tarball made by git archive there is no git to ask: the build takes the commit and its
// time from the file export-subst wrote, and says "unknown" where nothing wrote it.
TEST(Version, ATarballNamesItsCommitWithoutGit) {
  const std::string source = ShellQuoted(DELVORIX_SOURCE_DIR);
  if (!fs::exists(fs::path(DELVORIX_SOURCE_DIR) / ".git") ||
      RunShell("git -C " + source + " rev-parse HEAD >/dev/null 2>&1").status != 0)
    GTEST_SKIP() << "the source is not a git checkout";
  const TempFolder work("tarball");
  const std::string folder = ShellQuoted(work.path().string());
  const Ran archived =
      RunShell("git -C " + source + " archive HEAD tools/package/commit.txt | tar -x -C " + folder +
               " 2>&1");
  ASSERT_EQ(archived.status, 0) << archived.out;
  fs::copy_file(fs::path(DELVORIX_SOURCE_DIR) / "tools/package/commit.cmake",
                work.path() / "tools/package/commit.cmake");
  WriteBytes(work.path() / "say.cmake",
             "include(tools/package/commit.cmake)\n"
             "message(\"${DELVORIX_COMMIT} ${DELVORIX_SOURCE_EPOCH}\")\n");
  const std::string say =
      "cd " + folder + " && " + ShellQuoted(DELVORIX_CMAKE) + " -P say.cmake 2>&1";
  const Ran git = RunShell("git -C " + source + " log -1 --format='%H %ct' HEAD");
  const Ran said = RunShell(say);
  EXPECT_EQ(said.status, 0) << said.out;
  EXPECT_EQ(said.out, git.out.substr(0, 12) + git.out.substr(40)) << git.out;
  // A copy of the checkout's files, without git and without git archive's work.
  fs::copy_file(fs::path(DELVORIX_SOURCE_DIR) / "tools/package/commit.txt",
                work.path() / "tools/package/commit.txt", fs::copy_options::overwrite_existing);
  EXPECT_EQ(RunShell(say).out, "unknown \n");
}

}  // namespace
