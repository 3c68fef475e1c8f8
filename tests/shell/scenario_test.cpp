// Whole sessions of the game, from the title on, run from the scripts in tests/scripts and
// checked through their dumps and files.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/hosts.h"
#include "png_read.h"
#include "screen_checks.h"
#include "shell/startup.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

struct Dump {
  std::map<std::string, std::string> fields;
  std::vector<std::string> board;
};

Dump ReadDump(const fs::path& path) {
  Dump d;
  std::istringstream in(ReadBytes(path));
  std::string line;
  bool inBoard = false;
  while (std::getline(in, line)) {
    if (inBoard) {
      d.board.push_back(line);
    } else if (line == "board") {
      inBoard = true;
    } else if (const size_t eq = line.find('='); eq != std::string::npos) {
      d.fields[line.substr(0, eq)] = line.substr(eq + 1);
    }
  }
  return d;
}

// Runs a script of tests/scripts in a fresh game folder and gives the exit status.
class Scenario : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"DELVORIX.OVL", "DELVORIX.OV1"})
      fs::copy_file(fs::path(DELVORIX_BUILD_DIR) / name, folder_.path() / name);
  }

  int Run(const std::string& script) {
    return RunHeadless(std::string(DELVORIX_SOURCE_DIR) + "/tests/scripts/" + script, "",
                       RunProgram);
  }
  Dump DumpOf(const std::string& name) {
    EXPECT_TRUE(fs::exists(folder_.path() / name)) << name;
    return ReadDump(folder_.path() / name);
  }
  TempFolder folder_{"scenario"};
};

void ExpectFields(const Dump& d, const std::map<std::string, std::string>& want,
                  const std::string& where) {
  for (const auto& [name, value] : want) {
    const auto it = d.fields.find(name);
    ASSERT_NE(it, d.fields.end()) << where << ": no " << name;
    EXPECT_EQ(it->second, value) << where << ": " << name;
  }
}

TEST_F(Scenario, WalkCollectAndPush) {
  ASSERT_EQ(Run("walk.txt"), 0);
  // The man starts at column 18 of row 8 with gold at 17, 15 and 12 and a block at 10.
  const Dump collect = DumpOf("walk-collect.txt");
  ExpectFields(collect,
               {{"Level", "1"},
                {"Men", "8"},
                {"GoldCount", "2"},
                {"Score", "1000"},
                {"GoldValue", "500"},
                {"Time", "0:02"}},
               "collect");
  ASSERT_EQ(collect.board.size(), 12u);
  EXPECT_EQ(collect.board[7], ".BB......B.G..M....B");
  const Dump push = DumpOf("walk-push.txt");
  ExpectFields(push, {{"GoldCount", "3"}, {"Score", "1500"}, {"GoldValue", "485"}}, "push");
  ASSERT_EQ(push.board.size(), 12u);
  EXPECT_EQ(push.board[7], ".BB.....BM.........B");  // the block went one Cell on
}

TEST_F(Scenario, TimeLimitThenTopTenEntry) {
  ASSERT_EQ(Run("timelimit.txt"), 0);
  ExpectFields(DumpOf("timelimit-259.txt"), {{"Time", "2:59"}, {"EndReason", "0"}}, "2:59");
  ExpectFields(DumpOf("timelimit-over.txt"),
               {{"EndReason", "1"}, {"Score", "1000"}, {"GoldValue", "0"}}, "over");
  std::string want = "ABC, 1000 , 1 ,01-01-1991\r\n";
  for (int i = 2; i <= 10; ++i) want += "---, 0 , 0 ,00-00-0000\r\n";
  want += '\x1a';
  EXPECT_EQ(ReadBytes(folder_.path() / "DELVORIX.SCR"), want);
  // The shot shows the table with the new entry first: its initials, score and level.
  const auto shot = AsShownPage(ReadPng((folder_.path() / "timelimit-table.png").string()));
  ASSERT_TRUE(shot) << "the shot is no 640 x 200 picture in the EGA colours";
  EXPECT_EQ(TextAt(*shot, 9, 57, 3, 15, 1), "ABC");
  EXPECT_EQ(TextAt(*shot, 9, 20, 9, 15, 1), " 1:  1000");
}

TEST_F(Scenario, QuitAnsweredNoThenYes) {
  EXPECT_EQ(Run("quit.txt"), 0);
  // One second of play before Q and one after N: the question's time does not count.
  ExpectFields(DumpOf("quit-no.txt"), {{"Time", "0:02"}, {"Men", "8"}}, "after N");
  // Y ended the program before the script did: nothing was written, no game was scored.
  EXPECT_FALSE(fs::exists(folder_.path() / "quit-late.txt"));
  EXPECT_FALSE(fs::exists(folder_.path() / "DELVORIX.SCR"));
}

}  // namespace
