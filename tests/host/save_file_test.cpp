// The save file: what F5 writes loads back the same, whatever the top ten holds; what anyone
// else hands over is read within bounds, and writing one never goes over a file or a link.
#include "host/session/save_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "host/session/script.h"
#include "pc/clock.h"
#include "pc/pckeys.h"
#include "scores/scorefile.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t Seconds(double s) { return static_cast<uint64_t>(s * PitHz); }

SavedSession ASession(std::optional<std::string> table) {
  SavedSession s;
  s.keys = {{Seconds(8), Key{13, 28}, true}, {Seconds(8.1), Key{13, 28}, false}};
  s.end = Seconds(10);
  s.filesAtStart = {{ScoreFileName, std::move(table)}};
  return s;
}

// The longest line of a text.
size_t LongestLine(const std::string& text) {
  size_t longest = 0;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) longest = std::max(longest, line.size());
  return longest;
}

std::string Refusal(const std::string& path, int* line = nullptr) {
  try {
    LoadSavedSession(path);
  } catch (const ScriptError& e) {
    if (line) *line = e.line;
    return e.message;
  }
  return {};
}

// Whatever the top ten holds (none, empty, a valid table with a long date of 2.8 KB, a large
// damaged one), the save's lines stay within a script's line and read back to the same bytes.
TEST(SaveFile, WhatIsWrittenLoadsBackTheSame) {
  const TempFolder folder("save-back");
  std::string longDate;
  for (int i = 1; i <= 10; ++i)
    longDate += "ABC, 900 , 3 ," + std::string(260, '1') + "-25-1990\r\n";
  longDate += '\x1a';
  std::string allBytes;
  for (int i = 0; i < 3000; ++i) allBytes += static_cast<char>(i * 7);
  const std::optional<std::string> tables[] = {std::nullopt,
                                               std::string(),
                                               std::string(1, 'x'),
                                               std::string(SaveChunkBytes, 'y'),
                                               std::string(SaveChunkBytes + 1, 'z'),
                                               longDate,
                                               allBytes,
                                               std::string(300 * 1024, '\n')};
  for (const auto& table : tables) {
    SCOPED_TRACE(table ? table->size() : -1);
    const SavedSession s = ASession(table);
    const std::string text = SavedSessionText(s);
    EXPECT_LE(LongestLine(text), ScriptLineMax);
    const std::string name = NextSaveName(".");
    ASSERT_TRUE(WriteSave(name, s));
    const SavedSession back = LoadSavedSession(name);
    EXPECT_EQ(back.filesAtStart, s.filesAtStart);
    EXPECT_EQ(back.keys, s.keys);
    EXPECT_EQ(back.end, s.end);
  }
}

// A save as the first version wrote it, each file one line and the damaged table with it,
// still loads; the damaged table is passed over.
TEST(SaveFile, AnOlderSaveStillLoads) {
  const TempFolder folder("save-older");
  WriteBytes(folder.path() / "old.txt",
             "# a saved session: delvorix --load FILE goes on from its end\n"
             "# file ./DELVORIX.BAD =6162\n"
             "# file DELVORIX.SCR =41420d0a1a\n"
             "clock 23:59:58.07\ndate 02-29-2024\n"
             "at 8.000000000 press enter\nat 8.100000000 release enter\nat 10.250000000 end\n");
  const SavedSession s = LoadSavedSession("old.txt");
  EXPECT_EQ(s.filesAtStart, (FolderFiles{{ScoreFileName, std::string("AB\r\n\x1a")}}));
  EXPECT_EQ(s.keys.size(), 2u);
  uint64_t end = 0;
  ASSERT_TRUE(ParseSecondsToCycles("10.25", end));
  EXPECT_EQ(s.end, end);
  EXPECT_EQ(s.year, 2024);
}

// File lines that do not make a file refuse the save, at their line.
TEST(SaveFile, BadFileLinesAreRefusedAtTheirLine) {
  const TempFolder folder("save-bad-lines");
  struct Case {
    const char* lines;
    int line;
    const char* word;
  };
  constexpr Case cases[] = {
      {"# file DELVORIX.SCR +4142\n", 1, "goes on from none"},
      {"# file DELVORIX.SCR none\n# file DELVORIX.SCR +4142\n", 2, "goes on from none"},
      {"# file DELVORIX.SCR =41\n# file DELVORIX.BAD =42\n# file DELVORIX.SCR +43\n", 3,
       "goes on from none"},
      {"# file DELVORIX.SCR =41\n# file DELVORIX.SCR =42\n", 2, "twice"},
      {"# file DELVORIX.SCR none\n# file DELVORIX.SCR none\n", 2, "twice"},
      {"# file DELVORIX.SCR =414\n", 1, "bad file line"},
      {"# file DELVORIX.SCR =4G\n", 1, "bad file line"},
      {"# file DELVORIX.SCR =4A\n", 1, "bad file line"},
      {"# file DELVORIX.SCR\n", 1, "bad file line"},
      {"# file DELVORIX.SCR  =41\n", 1, "bad file line"},
      {"# file DELVORIX.SCR =41 \n", 1, "bad file line"},
      {"# file DELVORIX.SCR =41\n# file DELVORIX.SCR +4\n", 2, "bad file line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    WriteBytes(folder.path() / "s.txt", std::string(c.lines) + "at 10 end\n");
    int line = 0;
    const std::string why = Refusal("s.txt", &line);
    EXPECT_NE(why.find(c.word), std::string::npos) << why;
    EXPECT_EQ(line, c.line);
  }
}

// A load replays the whole session flat out, so a save that goes on for ever, or is huge, or
// is not a plain file at all, is refused before anything is replayed or held.
TEST(SaveFile, FarEndingHugeAndOddSavesAreRefused) {
  const TempFolder folder("save-bounds");
  const std::string limit = std::to_string(SaveHoursMax * 3600);
  struct Case {
    std::string text;
    int line;  // 0: loads
  };
  const Case cases[] = {
      {"clock 12:00:00.00\ndate 01-01-1991\nat 1 key y\nat 1000000000 end\n", 4},
      {"at " + limit + " end\n", 0},
      {"at " + limit + ".000001 end\n", 1},
      {"at 1 key y\nat " + limit + ".5 key y\n", 2},
      {"at 5 end\nat 1000000000 key y\n", 0},  // after the end: not part of the session
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    WriteBytes(folder.path() / "s.txt", c.text);
    int line = 0;
    const std::string why = Refusal("s.txt", &line);
    EXPECT_EQ(line, c.line) << why;
    if (c.line) {
      EXPECT_NE(why.find("at most " + std::to_string(SaveHoursMax) + " hours"), std::string::npos);
    }
  }

  // Larger than the bound, though nothing in it is wrong: refused by its size, unread.
  const int fd = ::open("huge.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(SaveBytesMax) + 1), 0);
  ::close(fd);
  int line = -1;
  EXPECT_NE(Refusal("huge.txt", &line).find("longer than"), std::string::npos);
  EXPECT_EQ(line, 0);

  // A FIFO (nobody writing) and a device are not waited on nor read.
  ASSERT_EQ(::mkfifo("fifo.txt", 0600), 0);
  fs::create_symlink("/dev/zero", "zero.txt");
  ::alarm(20);  // a load that waits would hang the test: this ends it
  for (const char* odd : {"fifo.txt", "zero.txt"}) {
    line = -1;
    EXPECT_EQ(Refusal(odd, &line), "not a plain file") << odd;
    EXPECT_EQ(line, 0);
  }
  ::alarm(0);
}

int OpenFiles() {
  int n = 0;
  for ([[maybe_unused]] const auto& fd : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// A save refused at its first lines (as F9 may refuse one again and again) leaves no file open.
TEST(SaveFile, ARefusedSaveLeavesNoFileOpen) {
  const TempFolder folder("save-refused");
  WriteBytes(folder.path() / "bad.txt", "clock 99\n");
  WriteBytes(folder.path() / "hostile.txt", "# file ../x none\nat 1 end\n");
  const int before = OpenFiles();
  for (int i = 0; i < 50; ++i) {
    EXPECT_NE(Refusal("bad.txt"), "");
    EXPECT_NE(Refusal("hostile.txt"), "");
  }
  EXPECT_EQ(OpenFiles(), before);
}

// F5 never writes over a file, nor through a link left at any name, and never takes a name
// again: past the last number there is none, rather than the same one each time.
TEST(SaveFile, NamesAreNeverTakenTwiceNorLinksFollowed) {
  const TempFolder folder("save-names");
  const SavedSession s = ASession(std::string("AB"));
  EXPECT_EQ(LatestSaveName("."), "");
  EXPECT_EQ(NextSaveName("."), "delvorix-save-1.txt");
  for (const char* name : {"delvorix-save-2.txt", "delvorix-save-10.txt", "delvorix-save-x.txt",
                           "delvorix-save-0123456789.txt"})
    WriteBytes(folder.path() / name, "theirs");
  EXPECT_EQ(LatestSaveName("."), "delvorix-save-10.txt");
  EXPECT_EQ(NextSaveName("."), "delvorix-save-11.txt");

  // Over a file that is there, or a link that leads elsewhere: nothing written.
  WriteBytes(folder.path() / "victim.txt", "victim");
  fs::create_symlink(folder.path() / "victim.txt", "delvorix-save-12.txt");
  fs::create_symlink(folder.path() / "nowhere.txt", "delvorix-save-13.txt");
  std::string why;
  EXPECT_FALSE(WriteSave("delvorix-save-10.txt", s, &why));
  EXPECT_EQ(why, "the name is taken");
  EXPECT_FALSE(WriteSave("delvorix-save-12.txt", s));
  EXPECT_FALSE(WriteSave("delvorix-save-13.txt", s));
  EXPECT_EQ(ReadBytes(folder.path() / "delvorix-save-10.txt"), "theirs");
  EXPECT_EQ(ReadBytes(folder.path() / "victim.txt"), "victim");
  EXPECT_FALSE(fs::exists(folder.path() / "nowhere.txt"));

  // A link where a temporary name used to be does not lead the save into its target.
  fs::create_symlink(folder.path() / "victim.txt", "delvorix-save-14.txt.new");
  EXPECT_TRUE(WriteSave("delvorix-save-14.txt", s));
  EXPECT_EQ(ReadBytes(folder.path() / "victim.txt"), "victim");
  EXPECT_EQ(LoadSavedSession("delvorix-save-14.txt").keys, s.keys);

  // At the end of the numbers.
  WriteBytes(folder.path() / "delvorix-save-999999999.txt", "theirs");
  EXPECT_EQ(LatestSaveName("."), "delvorix-save-999999999.txt");
  EXPECT_EQ(NextSaveName("."), "");
  EXPECT_FALSE(WriteSave(NextSaveName("."), s));
  EXPECT_EQ(ReadBytes(folder.path() / "delvorix-save-999999999.txt"), "theirs");

  // Nothing of the writing is left behind.
  int files = 0;
  for (const auto& entry : fs::directory_iterator(folder.path())) {
    ++files;
    EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
  }
  EXPECT_EQ(files, 10);
}

// What would not load back is not written: a session longer than a load replays, or a save
// larger than a load reads.
TEST(SaveFile, WhatWouldNotLoadBackIsNotWritten) {
  const TempFolder folder("save-too-long");
  SavedSession longer = ASession(std::nullopt);
  longer.end = SaveEndMax + 1;
  std::string why;
  EXPECT_FALSE(WriteSave("a.txt", longer, &why));
  EXPECT_NE(why.find("hours"), std::string::npos);
  longer.end = SaveEndMax;
  EXPECT_TRUE(WriteSave("b.txt", longer));
  EXPECT_EQ(LoadSavedSession("b.txt").end, SaveEndMax);

  const SavedSession larger = ASession(std::string(SaveBytesMax / 2 + 1, 'x'));
  EXPECT_FALSE(WriteSave("c.txt", larger, &why));
  EXPECT_NE(why.find("bytes"), std::string::npos);
  EXPECT_FALSE(fs::exists(folder.path() / "a.txt"));
  EXPECT_FALSE(fs::exists(folder.path() / "c.txt"));
}

}  // namespace
