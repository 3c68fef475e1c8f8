// Paths on the command line are the user's, from the folder they typed them in, and a headless
// session keeps to that folder: the player's game folder is only ever the window's.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "run_command.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

const fs::path Build = DELVORIX_BUILD_DIR;

bool PicturesBuilt() {
  return fs::exists(Build / "DELVORIX.OVL") && fs::exists(Build / "DELVORIX.OV1");
}

// A user's folder with a script in a subfolder, and a game folder of the player's beside it.
class Folders : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!PicturesBuilt()) GTEST_SKIP() << "the picture files are not built";
    work_ = std::make_unique<TempFolder>("paths");
    user_ = work_->path() / "user";
    game_ = work_->path() / "game";
    fs::create_directories(user_ / "scripts");
    fs::create_directories(game_);
    WriteBytes(game_ / "DELVORIX.SCR", "the player's scores");
  }
  // Runs `command` in the user's folder.
  Ran InUser(const std::string& command) const {
    return RunShell("cd " + ShellQuoted(user_.string()) + " && " + command);
  }
  std::unique_ptr<TempFolder> work_;
  fs::path user_, game_;
};

TEST_F(Folders, TheCommandLinesPathsAreTheUsersAndTheSessionsFilesGoToTheGameFolder) {
  WriteBytes(user_ / "scripts/s.txt", "at 1 dump state.txt\nat 2 end\n");
  for (const char* picture : {"DELVORIX.OVL", "DELVORIX.OV1"})
    fs::copy_file(Build / picture, game_ / picture);
  const Ran r = InUser(ShellQuoted(DELVORIX_BINARY) +
                       " --game-folder ../game --headless scripts/s.txt" + " --wav scripts/s.wav");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(ReadBytes(game_ / "state.txt").find("Cycle="), std::string::npos) << r.out;
  EXPECT_TRUE(fs::exists(user_ / "scripts/s.wav"));
  EXPECT_FALSE(fs::exists(user_ / "state.txt"));
  EXPECT_EQ(ReadBytes(game_ / "DELVORIX.SCR"), "the player's scores");
}

TEST_F(Folders, AGameFolderThatCannotBeEnteredIsAWrongOption) {
  const Ran r = InUser(ShellQuoted(DELVORIX_BINARY) + " --game-folder nowhere --headless s.txt");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "delvorix: cannot enter the game folder nowhere: No such file or directory\n");
}

TEST_F(Folders, PicturesFromElsewhereLeaveTheFolderTheSessionsOwn) {
  WriteBytes(user_ / "s.txt", "at 20 dump state.txt\nat 21 end\n");
  const Ran r = InUser(ShellQuoted(DELVORIX_BINARY) + " --pictures " + ShellQuoted(Build.string()) +
                       " --headless s.txt");
  EXPECT_EQ(r.status, 0) << r.out;
  // The board: the pictures were read.
  EXPECT_NE(ReadBytes(user_ / "state.txt").find("\nboard\n"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(user_ / "DELVORIX.OVL"));
}

// ./run as a user starts it, from a folder of their own with a relative script, in a copy of the
// tree whose set-up and build are stand-ins, so that nothing is built or installed here.
TEST_F(Folders, RunHeadlessKeepsToTheUsersFolderAndLeavesTheScoresAlone) {
  const fs::path tree = work_->path() / "tree";
  fs::create_directories(tree / "tools");
  fs::create_directories(tree / "build-release");
  fs::create_directories(work_->path() / "bin");
  fs::copy_file(fs::path(DELVORIX_SOURCE_DIR) / "run", tree / "run");
  WriteBytes(tree / "tools/setup.sh", "install_missing() { :; }\n");
  WriteBytes(work_->path() / "bin/cmake", "#!/bin/sh\nexit 0\n");
  fs::permissions(work_->path() / "bin/cmake", fs::perms::owner_all);
  fs::create_symlink(DELVORIX_BINARY, tree / "build-release/delvorix");
  for (const char* picture : {"DELVORIX.OVL", "DELVORIX.OV1"})
    fs::copy_file(Build / picture, tree / "build-release" / picture);
  // A session that reaches the top ten, which the score file of this folder takes.
  fs::copy_file(fs::path(DELVORIX_SOURCE_DIR) / "tests/scripts/timelimit.txt",
                user_ / "scripts/timelimit.txt");
  const fs::path data = work_->path() / "data";
  fs::create_directories(data / "delvorix");
  WriteBytes(data / "delvorix/DELVORIX.SCR", "the player's scores");
  const std::string env = "env PATH=" + ShellQuoted((work_->path() / "bin").string()) +
                          ":/usr/bin:/bin" + " XDG_DATA_HOME=" + ShellQuoted(data.string());
  const Ran r = InUser(env + " " + ShellQuoted((tree / "run").string()) +
                       " --headless scripts/timelimit.txt");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(fs::exists(user_ / "timelimit-over.txt")) << r.out;
  EXPECT_NE(ReadBytes(user_ / "DELVORIX.SCR").find("ABC"), std::string::npos);
  EXPECT_EQ(ReadBytes(data / "delvorix/DELVORIX.SCR"), "the player's scores");
  size_t files = 0;
  for ([[maybe_unused]] const auto& f : fs::directory_iterator(data / "delvorix")) ++files;
  EXPECT_EQ(files, 1u) << "the headless session touched the game folder";
}

}  // namespace
