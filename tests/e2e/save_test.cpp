// Saves handed over by anyone, loaded in the real window: one that names any file but the
// game's own top ten, or goes on for ever, is refused whole and nothing is written; a long
// load still answers the window's close button.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "e2e_support.h"
#include "host/x_client.h"

namespace e2e {
namespace {

using SaveTest = WindowTest;

constexpr char RealTable[] =
    "REA, 500 , 1 ,01-01-1991\r\n"
    "---, 0 , 0 ,00-00-0000\r\n---, 0 , 0 ,00-00-0000\r\n---, 0 , 0 ,00-00-0000\r\n"
    "---, 0 , 0 ,00-00-0000\r\n---, 0 , 0 ,00-00-0000\r\n---, 0 , 0 ,00-00-0000\r\n"
    "---, 0 , 0 ,00-00-0000\r\n---, 0 , 0 ,00-00-0000\r\n---, 0 , 0 ,00-00-0000\r\n\x1a";

void Write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST_F(SaveTest, AHostileOrEndlessSaveIsRefusedWholeAndWritesNothing) {
  GameFolder folder(true, true);
  Write(folder / "DELVORIX.SCR", RealTable);
  const std::string fake = "5a5a5a2c2039393939393939202c203130202c30312d30312d313939310d0a";
  struct Case {
    const char* name;
    std::string text;
    const char* says;
  };
  const Case cases[] = {
      {"hostile.txt", "# file /proc/self/cwd/DELVORIX.SCR =" + fake + "\nat 9 end\n",
       "hostile.txt:1: a save may carry only the game's own DELVORIX.SCR"},
      {"up.txt", "# file ../DELVORIX.SCR none\nat 9 end\n", "up.txt:1: a save may carry only"},
      {"endless.txt", "clock 12:00:00.00\ndate 01-01-1991\nat 1 key y\nat 1000000000 end\n",
       "endless.txt:4: a save holds at most 100 hours of play"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(folder / c.name, c.text);
    GameWindow game(x(), folder, {"--load", c.name});
    const auto status = game.process().Wait(20s);
    ASSERT_TRUE(status) << "still running";
    EXPECT_EQ(*status, 2);
    const std::string err = ReadText(folder / "stderr.txt");
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    EXPECT_EQ(ReadText(folder / "DELVORIX.SCR"), RealTable);
  }
}

// A save of many hours of games replays for a while before play goes on; meanwhile the
// window's close button ends the program, as it does in play. (That the replay itself asks,
// rather than the play after it, the session's own test shows: here the replay may end
// before the close is seen.)
TEST_F(SaveTest, TheWindowAnswersItsCloseButtonWhileALoadReplays) {
  GameFolder folder(true, true);
  std::string save = "clock 12:00:00.00\ndate 01-01-1991\nat 8 key enter\n";
  double t = 8;
  // Each game: the level's time runs out, initials, the table, another game.
  for (; t < 99 * 3600; t += 200) {
    for (const auto& [after, key] :
         {std::pair<double, const char*>{187, "a"}, {196, "space"}, {198, "y"}, {200, "enter"}})
      save += "at " + std::to_string(t + after) + " key " + key + "\n";
  }
  save += "at " + std::to_string(t + 10) + " end\n";
  Write(folder / "long.txt", save);
  GameWindow game(x(), folder, {"--load", "long.txt"});
  ASSERT_TRUE(game.SpotWindow(20s)) << ReadText(folder / "stderr.txt");
  // Still replaying: the title says "assisted" once play goes on from the save.
  ASSERT_EQ(game.Title().find("assisted"), std::string::npos) << game.Title();
  XClient client(x().display().c_str());
  ASSERT_TRUE(client.ok());
  const auto window = client.WindowOf(game.process().pid());
  ASSERT_TRUE(window);
  client.RequestClose(*window);
  const auto status = game.process().Wait(5s);
  ASSERT_TRUE(status) << "the close button was not answered";
  EXPECT_EQ(*status, 0) << ReadText(folder / "stderr.txt");
}

}  // namespace
}  // namespace e2e
