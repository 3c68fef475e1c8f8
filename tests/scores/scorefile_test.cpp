#include "scores/scorefile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Every test runs in a fresh folder of its own, so no real score file is ever touched.
class ScoreFileTest : public ::testing::Test {
 protected:
  std::set<std::string> FolderNames() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder.path())) names.insert(e.path().filename());
    return names;
  }
  std::string ScorePath() const { return (folder.path() / "DELVORIX.SCR").string(); }

  TempFolder folder{"scores"};
};

const char* const EmptyLine = "---, 0 , 0 ,00-00-0000\r\n";

std::string EmptyFile() {
  std::string text;
  for (int i = 0; i < 10; ++i) text += EmptyLine;
  return text + '\x1a';
}

// Ten lines a reader must take, and the table they stand for.
const std::vector<std::string> GoodLines = {
    "ABC, 123456789 , 10 ,01-02-1991", "ABC, 900 , 3 ,12-25-1990", "A, 850 , 2 ,12-24-1990",
    "AB, 800 , 2 ,11-30-1990",         "???, 700 , 1 ,10-01-1990", "Z[`, 600 , 1 ,09-09-1990",
    "XYZ, 500 , 1 ,08-08-1990",        "---, 0 , 0 ,00-00-0000",   "---, 0 , 0 ,00-00-0000",
    "---, 0 , 0 ,00-00-0000"};

TopTen GoodTable() {
  TopTen t = EmptyTopTen();
  t[1] = {"ABC", 123456789, 10, "01-02-1991"};
  t[2] = {"ABC", 900, 3, "12-25-1990"};
  t[3] = {"A", 850, 2, "12-24-1990"};
  t[4] = {"AB", 800, 2, "11-30-1990"};
  t[5] = {"???", 700, 1, "10-01-1990"};
  t[6] = {"Z[`", 600, 1, "09-09-1990"};
  t[7] = {"XYZ", 500, 1, "08-08-1990"};
  return t;
}

std::string Join(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}
std::string GoodFile() { return Join(GoodLines) + '\x1a'; }

// The good file with line `n` (1-based) replaced.
std::string WithLine(int n, const std::string& line) {
  std::vector<std::string> lines = GoodLines;
  lines[n - 1] = line;
  return Join(lines) + '\x1a';
}

std::string Describe(const TopTen& t) {
  std::string text;
  for (int i = 0; i < 12; ++i)
    text += std::to_string(i) + ": " + t[i].Initials + "," + std::to_string(t[i].EntryScore) + "," +
            std::to_string(t[i].EntryLevel) + "," + t[i].EntryDate + "\n";
  return text;
}

TEST_F(ScoreFileTest, WritesTheExactBytes) {
  TopTen full = GoodTable();
  full[8] = {"Q", -5, -32768, "01-01-1991"};
  full[9] = {"RS", 9007199254740992, 32767, "06-15-2000"};
  full[11] = {"NOT", 1, 1, "01-01-1991"};  // slot 11 never reaches the file
  TopTen shortInitials = EmptyTopTen();
  shortInitials[1] = {"A", 500, 1, "01-02-1991"};
  shortInitials[2] = {"AB", 400, 2, "01-02-1991"};

  struct Case {
    const char* name;
    TopTen table;
    std::string bytes;
  };
  const Case cases[] = {
      {"ten empty slots", EmptyTopTen(), EmptyFile()},
      {"a full table", full,
       "ABC, 123456789 , 10 ,01-02-1991\r\nABC, 900 , 3 ,12-25-1990\r\nA, 850 , 2 ,12-24-1990\r\n"
       "AB, 800 , 2 ,11-30-1990\r\n???, 700 , 1 ,10-01-1990\r\nZ[`, 600 , 1 ,09-09-1990\r\n"
       "XYZ, 500 , 1 ,08-08-1990\r\nQ,-5 ,-32768 ,01-01-1991\r\n"
       "RS, 9007199254740992 , 32767 ,06-15-2000\r\n---, 0 , 0 ,00-00-0000\r\n\x1a"},
      {"one- and two-character initials", shortInitials,
       std::string("A, 500 , 1 ,01-02-1991\r\nAB, 400 , 2 ,01-02-1991\r\n") + EmptyLine +
           EmptyLine + EmptyLine + EmptyLine + EmptyLine + EmptyLine + EmptyLine + EmptyLine +
           "\x1a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteScoreFile(c.table, ScorePath()));
    EXPECT_EQ(ReadBytes(ScorePath()), c.bytes);
  }
}

TEST_F(ScoreFileTest, CreatesTheEmptyFileOf241Bytes) {
  ASSERT_TRUE(CreateScoreFile());  // the default name, in the current folder
  const std::string bytes = ReadBytes(folder.path() / "DELVORIX.SCR");
  EXPECT_EQ(bytes.size(), 241u);
  EXPECT_EQ(bytes, EmptyFile());
  TopTen read;
  EXPECT_EQ(ReadScoreFile(read), ScoreRead::Read);
  EXPECT_EQ(read, EmptyTopTen()) << Describe(read);
}

TEST_F(ScoreFileTest, ReadsBackWhatItWrote) {
  TopTen table = GoodTable();
  table[8] = {"Q", -5, -32768, "01-01-1991"};
  table[9] = {"RS", 9007199254740992, 32767, "06-15-2000"};
  ASSERT_TRUE(WriteScoreFile(table, ScorePath()));
  TopTen read;
  ASSERT_EQ(ReadScoreFile(read, ScorePath()), ScoreRead::Read);
  EXPECT_EQ(read, table) << Describe(read);
}

// The entries of slots 1..10 carry their initials "A".."J" (the new one "N") so that the
// tests can tell equal scores apart.
TopTen Lettered(const std::vector<double>& scores, double newScore) {
  TopTen t{};
  for (int i = 1; i <= 10; ++i) t[i] = {std::string(1, char('A' + i - 1)), scores[i - 1], 1, ""};
  t[11] = {"N", newScore, 1, ""};
  return t;
}

TEST_F(ScoreFileTest, SortTopTenRunsTheGamesOwnPasses) {
  struct Case {
    const char* name;
    std::vector<double> scores;
    double newScore;
    std::string order;  // initials of slots 1..11 afterwards
    int newAt;
  };
  const Case cases[] = {
      {"ten empty slots and 500", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 500, "NJIHGFEDCBA", 1},
      {"900..100 and a new 700",
       {900, 800, 700, 700, 600, 500, 400, 300, 200, 100},
       700,
       "ABCNDEFGHIJ",
       4},
      {"700 in slots 3..5 and a new 700",
       {900, 800, 700, 700, 700, 600, 500, 400, 300, 200},
       700,
       "ABDCNEFGHIJ",
       5},
      // A new score equal to slot 10's: where the passes leave it with one, two and four such.
      {"one equal at the bottom",
       {900, 800, 700, 600, 500, 400, 300, 200, 100, 50},
       50,
       "ABCDEFGHIJN",
       11},
      {"two equal at the bottom",
       {900, 800, 700, 600, 500, 400, 300, 200, 50, 50},
       50,
       "ABCDEFGHINJ",
       10},
      {"four equal at the bottom",
       {900, 800, 700, 600, 500, 400, 50, 50, 50, 50},
       50,
       "ABCDEFJIHGN",
       11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TopTen t = Lettered(c.scores, c.newScore);
    const int newAt = SortTopTen(t);
    std::string order;
    for (int i = 1; i <= 11; ++i) order += t[i].Initials;
    EXPECT_EQ(order, c.order);
    EXPECT_EQ(newAt, c.newAt);
    for (int i = 2; i <= 11; ++i) EXPECT_GE(t[i - 1].EntryScore, t[i].EntryScore) << "slot " << i;
    EXPECT_EQ(t[0], ScoreEntry{}) << "slot 0 is never used";
  }
}

TEST_F(ScoreFileTest, QualifiesFromSlotTensScoreUpButNeverWithNothing) {
  struct Case {
    double slotTen, score;
    bool qualifies;
  };
  const Case cases[] = {{500, 500, true}, {500, 501, true}, {500, 499, false},
                        {0, 0, false},    {0, 1, true},     {500, 0, false}};
  for (const Case& c : cases) {
    TopTen t = EmptyTopTen();
    t[10].EntryScore = c.slotTen;
    EXPECT_EQ(Qualifies(t, c.score), c.qualifies) << c.slotTen << " / " << c.score;
  }
}

TEST_F(ScoreFileTest, ReadsEveryWellFormedVariant) {
  TopTen extremes = GoodTable();
  extremes[8] = {"Q", -5, -32768, "01-01-1991"};
  extremes[9] = {"RS", 9007199254740992, 32767, "06-15-2000"};
  std::vector<std::string> blanks = GoodLines;
  blanks[2] = "   A,   850   ,   2   ,   12-24-1990";
  std::vector<std::string> extremeLines = GoodLines;
  extremeLines[7] = "Q,-5 ,-32768 ,01-01-1991";
  extremeLines[8] = "RS, 9007199254740992 , 32767 ,06-15-2000";
  std::string noTenthEnd = Join(GoodLines);
  noTenthEnd.resize(noTenthEnd.size() - 2);

  struct Case {
    const char* name;
    std::string bytes;
    TopTen table;
  };
  const Case cases[] = {
      {"as the game writes it", GoodFile(), GoodTable()},
      {"without the end-of-file mark", Join(GoodLines), GoodTable()},
      {"the tenth line without its CR LF", noTenthEnd, GoodTable()},
      {"the tenth line ended by the mark alone", noTenthEnd + '\x1a', GoodTable()},
      {"lines ended by LF alone", Join(GoodLines, "\n"), GoodTable()},
      {"blanks before every field and after the numbers", Join(blanks), GoodTable()},
      {"anything after the tenth line",
       GoodFile() + std::string("\x00\xff junk\r\n", 10) + std::string(5000, 'x'), GoodTable()},
      {"negative scores, 16 digits, the ends of the level range", Join(extremeLines), extremes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(ScorePath(), c.bytes);
    TopTen read;
    ASSERT_EQ(ReadScoreFile(read, ScorePath()), ScoreRead::Read);
    EXPECT_EQ(read, c.table) << Describe(read);
  }
}

TEST_F(ScoreFileTest, ReportsEveryDamagedFileAndKeepsAFreshTable) {
  std::string nineLines = GoodFile();
  nineLines.erase(nineLines.rfind("---"));
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"an empty file", ""},
      {"only the end-of-file mark", "\x1a"},
      {"nine lines", nineLines + '\x1a'},
      {"nine lines, no mark", nineLines},
      {"the end-of-file mark before line 5", Join({GoodLines.begin(), GoodLines.begin() + 4}) +
                                                 "\x1a" +
                                                 Join({GoodLines.begin() + 4, GoodLines.end()})},
      {"a line over 80 characters",
       WithLine(3, "A, 850" + std::string(80, ' ') + ", 2 ,12-24-1990")},
      {"one huge line", std::string(100000, 'A')},
      {"no comma after the initials", WithLine(2, "ABC 900 , 3 ,12-25-1990")},
      {"no comma before the date", WithLine(2, "ABC, 900 , 3 12-25-1990")},
      {"no date", WithLine(2, "ABC, 900 , 3 ,")},
      {"only initials", WithLine(2, "ABC")},
      {"an empty line", WithLine(2, "")},
      {"a score that is not a number", WithLine(2, "ABC, 9O0 , 3 ,12-25-1990")},
      {"no score", WithLine(2, "ABC, , 3 ,12-25-1990")},
      {"text after the score", WithLine(2, "ABC, 900 x , 3 ,12-25-1990")},
      {"a score in hexadecimal", WithLine(2, "ABC, 0x384 , 3 ,12-25-1990")},
      {"a score past the largest double", WithLine(2, "ABC, 1e999 , 3 ,12-25-1990")},
      {"a score too long for any line",
       WithLine(2, "ABC, " + std::string(70, '9') + " , 3 ,12-25-1990")},
      {"an infinite score", WithLine(2, "ABC, inf , 3 ,12-25-1990")},
      {"a score that is not a number at all", WithLine(2, "ABC, nan , 3 ,12-25-1990")},
      {"a score with a fraction", WithLine(2, "ABC, 900.5 , 3 ,12-25-1990")},
      {"a level above 16 bits", WithLine(2, "ABC, 900 , 32768 ,12-25-1990")},
      {"a level below 16 bits", WithLine(2, "ABC, 900 ,-32769 ,12-25-1990")},
      {"a level past any integer", WithLine(2, "ABC, 900 , 99999999999999999999 ,12-25-1990")},
      {"a level with a fraction", WithLine(2, "ABC, 900 , 3.0 ,12-25-1990")},
      {"a NUL in the initials", WithLine(2, std::string("AB\0, 900 , 3 ,12-25-1990", 24))},
      {"bytes above 126", WithLine(2, "\xff\xfe\x80, 900 , 3 ,12-25-1990")},
      {"a bare CR inside a line", WithLine(2, "ABC, 900 ,\r3 ,12-25-1990")},
      {"a tab before a field", WithLine(2, "ABC,\t900 , 3 ,12-25-1990")},
      {"no initials", WithLine(2, ", 900 , 3 ,12-25-1990")},
      {"four initials", WithLine(2, "ABCD, 900 , 3 ,12-25-1990")},
      {"a digit in the initials", WithLine(2, "A1, 900 , 3 ,12-25-1990")},
      {"a blank in the initials", WithLine(2, "A B, 900 , 3 ,12-25-1990")},
      {"a blank after the initials", WithLine(2, "AB , 900 , 3 ,12-25-1990")},
      {"a short placeholder", WithLine(2, "--, 900 , 3 ,12-25-1990")},
      {"a mixed placeholder", WithLine(2, "-?-, 900 , 3 ,12-25-1990")},
      {"a date of 9 characters", WithLine(2, "ABC, 900 , 3 ,12-25-199")},
      {"a date of 11 characters", WithLine(2, "ABC, 900 , 3 ,12-25-19900")},
      {"a blank after the date", WithLine(2, "ABC, 900 , 3 ,12-25-1990 ")},
      {"a date with slashes", WithLine(2, "ABC, 900 , 3 ,12/25/1990")},
      {"a date of the wrong shape", WithLine(2, "ABC, 900 , 3 ,1990-12-25")},
      {"a fifth field", WithLine(2, "ABC, 900 , 3 ,12-25-1990,X")},
      {"damage on the tenth line", WithLine(10, "---, 0 , 0 ,00-00-000")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(ScorePath(), c.bytes);
    TopTen read = GoodTable();
    EXPECT_EQ(ReadScoreFile(read, ScorePath()), ScoreRead::Damaged);
    EXPECT_EQ(read, EmptyTopTen()) << Describe(read);
    EXPECT_EQ(ReadBytes(ScorePath()), c.bytes) << "reading must not touch the file";
  }
}

TEST_F(ScoreFileTest, AFileThatIsNotThereOrNotAFileIsMissing) {
  TopTen read = GoodTable();
  EXPECT_EQ(ReadScoreFile(read, ScorePath()), ScoreRead::Missing);
  EXPECT_EQ(read, EmptyTopTen());
  fs::create_directory(ScorePath());
  read = GoodTable();
  EXPECT_EQ(ReadScoreFile(read, ScorePath()), ScoreRead::Missing);
  EXPECT_EQ(read, EmptyTopTen());
}

TEST_F(ScoreFileTest, SetsADamagedFileAsideReplacingAnOlderOne) {
  WriteBytes(ScorePath(), "damaged\r\n");
  WriteBytes(folder.path() / "DELVORIX.BAD", "older damage");
  EXPECT_EQ(DamagedFileName(ScorePath()), (folder.path() / "DELVORIX.BAD").string());
  ASSERT_TRUE(SetAsideScoreFile(ScorePath()));
  EXPECT_EQ(ReadBytes(folder.path() / "DELVORIX.BAD"), "damaged\r\n");
  EXPECT_EQ(FolderNames(), std::set<std::string>{"DELVORIX.BAD"});
}

// ---- the rewrite under failures ----

// What the replacement operations may do; reset by every test.
size_t writeBudget = 0;  // bytes that go through before the disk is full
size_t writeChunk = 0;   // most bytes one write takes
bool interruptOnce = false;
std::vector<std::string> opLog;
std::function<void()> beforeRename;

int FailOpen(const char*) {
  errno = EACCES;
  return -1;
}
ssize_t FailWrite(int, const void*, size_t) {
  errno = EIO;
  return -1;
}
ssize_t StuckWrite(int, const void*, size_t) { return 0; }
ssize_t FillsUp(int fd, const void* bytes, size_t count) {
  if (writeBudget == 0) {
    errno = ENOSPC;
    return -1;
  }
  count = std::min(count, writeBudget);
  writeBudget -= count;
  return ::write(fd, bytes, count);
}
ssize_t ShortWrites(int fd, const void* bytes, size_t count) {
  if (interruptOnce) {
    interruptOnce = false;
    errno = EINTR;
    return -1;
  }
  return ::write(fd, bytes, std::min(count, writeChunk));
}
int FailSync(int) {
  errno = EIO;
  return -1;
}
int FailClose(int fd) {
  ::close(fd);
  errno = EIO;
  return -1;
}
int FailRename(const char*, const char*) {
  errno = EXDEV;
  return -1;
}
int FailSyncFolder(const char*) {
  errno = EINVAL;
  return -1;
}

int LogOpen(const char* path) {
  opLog.push_back(std::string("open ") + fs::path(path).filename().string());
  return SystemScoreFileOps.open(path);
}
ssize_t LogWrite(int fd, const void* bytes, size_t count) {
  if (opLog.back() != "write") opLog.push_back("write");
  return SystemScoreFileOps.write(fd, bytes, count);
}
int LogSync(int fd) {
  opLog.push_back("sync");
  return SystemScoreFileOps.sync(fd);
}
int LogClose(int fd) {
  opLog.push_back("close");
  return SystemScoreFileOps.close(fd);
}
int LogRename(const char* from, const char* to) {
  opLog.push_back("rename " + fs::path(from).filename().string() + " " +
                  fs::path(to).filename().string());
  if (beforeRename) beforeRename();
  return SystemScoreFileOps.rename(from, to);
}
int LogSyncFolder(const char* folder) {
  opLog.push_back(std::string("sync folder ") + folder);
  return SystemScoreFileOps.syncFolder(folder);
}

TEST_F(ScoreFileTest, AFailedRewriteLeavesTheOldFileWhole) {
  ScoreFileOps failOpen = SystemScoreFileOps, failWrite = failOpen, stuck = failOpen,
               diskFull = failOpen, failSync = failOpen, failClose = failOpen,
               failRename = failOpen;
  failOpen.open = FailOpen;
  failWrite.write = FailWrite;
  stuck.write = StuckWrite;
  diskFull.write = FillsUp;
  failSync.sync = FailSync;
  failClose.close = FailClose;
  failRename.rename = FailRename;
  struct Case {
    const char* name;
    ScoreFileOps ops;
  };
  const Case cases[] = {
      {"open fails", failOpen},     {"the first write fails", failWrite},
      {"a write stalls", stuck},    {"the disk fills up half-way", diskFull},
      {"fsync fails", failSync},    {"close fails", failClose},
      {"rename fails", failRename},
  };
  const std::string old = GoodFile();
  TopTen next = GoodTable();
  next[1].Initials = "NEW";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(ScorePath(), old);
    writeBudget = 100;
    EXPECT_FALSE(WriteScoreFile(next, ScorePath(), c.ops));
    EXPECT_EQ(ReadBytes(ScorePath()), old);
    EXPECT_EQ(FolderNames(), std::set<std::string>{"DELVORIX.SCR"}) << "nothing left beside it";

    // Creating a missing file fails the same way and leaves no file at all.
    fs::remove(ScorePath());
    EXPECT_FALSE(CreateScoreFile(ScorePath(), c.ops));
    EXPECT_TRUE(FolderNames().empty());
  }
}

TEST_F(ScoreFileTest, ARewriteGoesThroughShortWritesAndAnUnsyncableFolder) {
  ScoreFileOps shortWrites = SystemScoreFileOps, noFolderSync = SystemScoreFileOps;
  shortWrites.write = ShortWrites;
  noFolderSync.syncFolder = FailSyncFolder;
  struct Case {
    const char* name;
    ScoreFileOps ops;
  };
  const Case cases[] = {{"7 bytes a write, one interrupted", shortWrites},
                        {"the folder cannot be synced", noFolderSync}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(ScorePath(), EmptyFile());
    writeChunk = 7;
    interruptOnce = true;
    EXPECT_TRUE(WriteScoreFile(GoodTable(), ScorePath(), c.ops));
    EXPECT_EQ(ReadBytes(ScorePath()), GoodFile());
    EXPECT_EQ(FolderNames(), std::set<std::string>{"DELVORIX.SCR"});
  }
}

TEST_F(ScoreFileTest, TheNewFileIsWholeAndSyncedBeforeItReplacesTheOld) {
  ScoreFileOps logged{LogOpen, LogWrite, LogSync, LogClose, LogRename, LogSyncFolder};
  WriteBytes(ScorePath(), EmptyFile());
  opLog.clear();
  std::string oldAtRename, newAtRename;
  beforeRename = [&] {
    oldAtRename = ReadBytes(ScorePath());
    newAtRename = ReadBytes(folder.path() / "DELVORIX.SCR.new");
  };
  fs::current_path(folder.path());
  EXPECT_TRUE(WriteScoreFile(GoodTable(), "DELVORIX.SCR", logged));
  beforeRename = nullptr;
  const std::vector<std::string> expected = {
      "open DELVORIX.SCR.new", "write", "sync", "close", "rename DELVORIX.SCR.new DELVORIX.SCR",
      "sync folder ."};
  EXPECT_EQ(opLog, expected);
  // A crash just before the rename would leave both files whole.
  EXPECT_EQ(oldAtRename, EmptyFile());
  EXPECT_EQ(newAtRename, GoodFile());
  EXPECT_EQ(ReadBytes(ScorePath()), GoodFile());
}

}  // namespace
