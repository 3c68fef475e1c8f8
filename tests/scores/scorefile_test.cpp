#include "scores/scorefile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Every test runs in a fresh folder of its own, so no real score file is ever touched.
class ScoreFileTest : public ::testing::Test {
 protected:
  // Bare names in a set compare whatever order the folder lists them in, and show a forgotten
  // temporary file at once.
  std::set<std::string> FolderNames() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder.path())) names.insert(e.path().filename());
    return names;
  }
  std::string ScorePath() const { return (folder.path() / "DELVORIX.SCR").string(); }

  TempFolder folder{"scores"};
};

// This line is 24 bytes long with its CR LF. Numbers that are not negative have a blank on both
// sides.
const char* const EmptyLine = "---, 0 , 0 ,00-00-0000\r\n";

std::string EmptyFile() {
  std::string text;
  for (int i = 0; i < 10; ++i) text += EmptyLine;
  // The byte 0x1A closes the file as an end-of-file mark, with no line end after it.
  return text + '\x1a';
}

// Ten lines a reader must take, and the table they stand for.
const std::vector<std::string> GoodLines = {
    "ABC, 123456789 , 10 ,01-02-1991", "ABC, 900 , 3 ,12-25-1990", "A, 850 , 2 ,12-24-1990",
    "AB, 800 , 2 ,11-30-1990",         "???, 700 , 1 ,10-01-1990", "Z[`, 600 , 1 ,09-09-1990",
    "XYZ, 500 , 1 ,08-08-1990",        "---, 0 , 0 ,00-00-0000",   "---, 0 , 0 ,00-00-0000",
    "---, 0 , 0 ,00-00-0000"};

TopTen GoodTable() {
  // Slots 1 to 10 are the table and slot 11 holds a new entry while sorting. Slots 8 to 10 stay
  // empty here, matching the three "---" lines of GoodLines.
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

// The ending follows the last line as well, so a caller that wants it missing must cut it off.
std::string Join(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}
std::string GoodFile() { return Join(GoodLines) + '\x1a'; }

// The good file with line `n` (1-based) replaced.
std::string WithLine(int n, const std::string& line) {
  // Works on a copy, as GoodLines is shared by the tests.
  std::vector<std::string> lines = GoodLines;
  lines[n - 1] = line;
  return Join(lines) + '\x1a';
}

// A table written through the game's own writer, as a put-back writes one over what is there.
bool WriteTable(const TopTen& table, const std::string& path,
                const ScoreFileOps& ops = SystemScoreFileOps) {
  return PutBackScoreFile(path, ReadGameFile(path), ScoreFileText(table), nullptr, ops) ==
         PutBack::Done;
}

// Prints slots 0 and 11 too, because comparing two tables covers them and a difference there would
// otherwise be invisible.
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
    ASSERT_TRUE(WriteTable(c.table, ScorePath()));
    EXPECT_EQ(ReadBytes(ScorePath()), c.bytes);
  }
}

TEST_F(ScoreFileTest, CreatesTheEmptyFileOf241Bytes) {
  ASSERT_TRUE(PrepareScoreFile().saved);  // the default name, in the current folder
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
  ASSERT_TRUE(WriteTable(table, ScorePath()));
  TopTen read;
  ASSERT_EQ(ReadScoreFile(read, ScorePath()), ScoreRead::Read);
  EXPECT_EQ(read, table) << Describe(read);
}

// The entries of slots 1..10 carry their initials "A".."J" (the new one "N") so that the
// tests can tell equal scores apart.
TopTen Lettered(const std::vector<double>& scores, double newScore) {
  // Value initialisation leaves slot 0 equal to ScoreEntry{}, which the sort test checks
  // afterwards. The scores vector must hold at least ten values.
  TopTen t{};
  for (int i = 1; i <= 10; ++i) t[i] = {std::string(1, char('A' + i - 1)), scores[i - 1], 1, ""};
  t[11] = {"N", newScore, 1, ""};
  return t;
}

// Pins where equal scores end up, which an ordinary stable sort would change: with ten zeros and a
// new 500 it would give "NABCDEFGHIJ", while the passes reverse the zeros. Players' places depend
// on this order, so it is compared letter by letter.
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
    // Sorts the table in place and returns the slot where the new entry ended. A result of 11
    // means that it fell out of the ten.
    const int newAt = SortTopTen(t);
    std::string order;
    for (int i = 1; i <= 11; ++i) order += t[i].Initials;
    EXPECT_EQ(order, c.order);
    EXPECT_EQ(newAt, c.newAt);
    // Checks the descending order on its own, so that a wrong order string in a case cannot hide
    // an unsorted table.
    for (int i = 2; i <= 11; ++i) EXPECT_GE(t[i - 1].EntryScore, t[i].EntryScore) << "slot " << i;
    EXPECT_EQ(t[0], ScoreEntry{}) << "slot 0 is never used";
  }
}

// A score equal to slot 10's qualifies, though the sort may still leave it in slot 11, as the case
// with one equal score at the bottom shows. Zero does not qualify even against an empty slot.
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
  // Blanks before a field are dropped, and so are those after a number. This line must read as the
  // same entry as the plain one.
  blanks[2] = "   A,   850   ,   2   ,   12-24-1990";
  std::vector<std::string> extremeLines = GoodLines;
  extremeLines[7] = "Q,-5 ,-32768 ,01-01-1991";
  extremeLines[8] = "RS, 9007199254740992 , 32767 ,06-15-2000";
  std::string noTenthEnd = Join(GoodLines);
  // Cuts the CR LF after the tenth line, the only line that may go without an ending.
  noTenthEnd.resize(noTenthEnd.size() - 2);

  struct Case {
    const char* name;
    std::string bytes;
    TopTen table;
  };
  // Reading stops after the tenth line, so whatever follows it, even zero bytes, has no say in the
  // result.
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

// Files that other hands wrote: each field is read as far as its own rules take it, and the
// table goes back to the file in the game's own form.
TEST_F(ScoreFileTest, ReadsWhatTheFieldRulesReadAndWritesItBackInTheGamesForm) {
  const std::string longLine = "A, 850" + std::string(80, ' ') + ", 2 ,12-24-1990";
  const std::string oddBytes("A\0\xff", 3);
  struct Case {
    const char* name;
    std::string line;     // line 2 of the good file
    ScoreEntry entry;     // what it reads as
    std::string written;  // and how the game writes it back
  };
  const Case cases[] = {
      {"four initials",
       "ABCD, 900 , 3 ,12-25-1990",
       {"ABCD", 900, 3, "12-25-1990"},
       "ABCD, 900 , 3 ,12-25-1990"},
      {"a digit in the initials",
       "R2D, 900 , 3 ,12-25-1990",
       {"R2D", 900, 3, "12-25-1990"},
       "R2D, 900 , 3 ,12-25-1990"},
      {"a blank in the initials",
       "A B, 900 , 3 ,12-25-1990",
       {"A B", 900, 3, "12-25-1990"},
       "A B, 900 , 3 ,12-25-1990"},
      {"a blank after the initials",
       "AB , 900 , 3 ,12-25-1990",
       {"AB ", 900, 3, "12-25-1990"},
       "AB , 900 , 3 ,12-25-1990"},
      {"no initials", ", 900 , 3 ,12-25-1990", {"", 900, 3, "12-25-1990"}, ", 900 , 3 ,12-25-1990"},
      {"bytes outside the letters",
       oddBytes + ", 900 , 3 ,12-25-1990",
       {oddBytes, 900, 3, "12-25-1990"},
       oddBytes + ", 900 , 3 ,12-25-1990"},
      {"a score with a fraction",
       "ABC, 700.5 , 3 ,12-25-1990",
       {"ABC", 700.5, 3, "12-25-1990"},
       "ABC, 700.5 , 3 ,12-25-1990"},
      {"a score with a plus and an exponent",
       "ABC,+9e2 , 3 ,12-25-1990",
       {"ABC", 900, 3, "12-25-1990"},
       "ABC, 900 , 3 ,12-25-1990"},
      {"a score of 70 digits",
       "ABC, " + std::string(70, '9') + " , 3 ,12-25-1990",
       {"ABC", 1e70, 3, "12-25-1990"},
       "ABC, 1.000000000000000E+70 , 3 ,12-25-1990"},
      {"a level with a fraction",
       "ABC, 900 , 2.6 ,12-25-1990",
       {"ABC", 900, 3, "12-25-1990"},
       "ABC, 900 , 3 ,12-25-1990"},
      {"a date of another shape",
       "ABC, 900 , 3 ,1990-01-01",
       {"ABC", 900, 3, "1990-01-01"},
       "ABC, 900 , 3 ,1990-01-01"},
      {"a date with slashes and a blank after it",
       "ABC, 900 , 3 ,12/25/1990 ",
       {"ABC", 900, 3, "12/25/1990 "},
       "ABC, 900 , 3 ,12/25/1990 "},
      {"no date", "ABC, 900 , 3 ,", {"ABC", 900, 3, ""}, "ABC, 900 , 3 ,"},
      {"a line over 80 characters",
       longLine,
       {"A", 850, 2, "12-24-1990"},
       "A, 850 , 2 ,12-24-1990"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(ScorePath(), WithLine(2, c.line));
    TopTen read;
    ASSERT_EQ(ReadScoreFile(read, ScorePath()), ScoreRead::Read);
    TopTen expected = GoodTable();
    expected[2] = c.entry;
    EXPECT_EQ(read, expected) << Describe(read);
    ASSERT_TRUE(WriteTable(read, ScorePath()));
    EXPECT_EQ(ReadBytes(ScorePath()), WithLine(2, c.written));
  }
}

TEST_F(ScoreFileTest, ReportsEveryDamagedFileAndKeepsAFreshTable) {
  std::string nineLines = GoodFile();
  // The last "---" starts the tenth line, so this removes that line together with the closing
  // mark.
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
      {"one huge line", std::string(100000, 'A')},
      {"no comma after the initials", WithLine(2, "ABC 900 , 3 ,12-25-1990")},
      {"no comma before the date", WithLine(2, "ABC, 900 , 3 12-25-1990")},
      {"only initials", WithLine(2, "ABC")},
      {"an empty line", WithLine(2, "")},
      {"a score that is not a number", WithLine(2, "ABC, 9O0 , 3 ,12-25-1990")},
      {"no score", WithLine(2, "ABC, , 3 ,12-25-1990")},
      {"text after the score", WithLine(2, "ABC, 900 x , 3 ,12-25-1990")},
      {"a score in hexadecimal", WithLine(2, "ABC, 0x384 , 3 ,12-25-1990")},
      {"a score past the largest double", WithLine(2, "ABC, 1e999 , 3 ,12-25-1990")},
      {"an infinite score", WithLine(2, "ABC, inf , 3 ,12-25-1990")},
      {"a score that is not a number at all", WithLine(2, "ABC, nan , 3 ,12-25-1990")},
      {"a level above 16 bits", WithLine(2, "ABC, 900 , 32768 ,12-25-1990")},
      {"a level below 16 bits", WithLine(2, "ABC, 900 ,-32769 ,12-25-1990")},
      {"a level past any integer", WithLine(2, "ABC, 900 , 99999999999999999999 ,12-25-1990")},
      {"a bare CR inside a line", WithLine(2, "ABC, 900 ,\r3 ,12-25-1990")},
      {"a tab before a field", WithLine(2, "ABC,\t900 , 3 ,12-25-1990")},
      {"a fifth field", WithLine(2, "ABC, 900 , 3 ,12-25-1990,X")},
      {"damage on the tenth line", WithLine(10, "---, 0 , 0 00-00-0000")},
      {"a level that is not a number", WithLine(2, "ABC, 900 , III ,12-25-1990")},
      {"a score of a blank and a sign", WithLine(2, "ABC, - , 3 ,12-25-1990")},
      {"ten lines that do not end within 64 KiB",
       Join({GoodLines.begin(), GoodLines.begin() + 9}) + "---, 0 , 0 ," + std::string(70000, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(ScorePath(), c.bytes);
    // Starts with a filled table, so entries left over from before the call would be noticed.
    TopTen read = GoodTable();
    EXPECT_EQ(ReadScoreFile(read, ScorePath()), ScoreRead::Damaged);
    EXPECT_EQ(read, EmptyTopTen()) << Describe(read);
    EXPECT_EQ(ReadBytes(ScorePath()), c.bytes) << "reading must not touch the file";
  }
}

// Only "no such file" is a missing file; whatever else keeps the file from being read is told
// with its reason, and such a file is never taken for an empty one.
int openError = 0;
// The error code comes from openError, so one function serves several cases. The case loop sets it
// before reading.
int FailOpenRead(const char*) {
  errno = openError;
  return -1;
}
// Lets the open succeed and fails only afterwards, which is a separate path through the reader.
ssize_t FailRead(int, void*, size_t) {
  errno = EIO;
  return -1;
}

TEST_F(ScoreFileTest, OnlyNoSuchFileIsMissing) {
  ScoreFileOps failOpen = SystemScoreFileOps, failRead = SystemScoreFileOps;
  failOpen.openRead = FailOpenRead;
  failRead.read = FailRead;
  struct Case {
    const char* name;
    bool file, folder;
    // A reference, so the ScoreFileOps it names must outlive the cases. All of them do: they are
    // locals declared earlier or the system's own set.
    const ScoreFileOps& ops;
    int openErr;
    ScoreRead read;
    int error;
  };
  const Case cases[] = {
      {"no file", false, false, SystemScoreFileOps, 0, ScoreRead::Missing, ENOENT},
      {"a folder of that name", false, true, SystemScoreFileOps, 0, ScoreRead::Unreadable, EISDIR},
      {"open refused", true, false, failOpen, EACCES, ScoreRead::Unreadable, EACCES},
      {"open fails with EIO", true, false, failOpen, EIO, ScoreRead::Unreadable, EIO},
      {"no file handles left", true, false, failOpen, EMFILE, ScoreRead::Unreadable, EMFILE},
      {"the read fails", true, false, failRead, 0, ScoreRead::Unreadable, EIO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before may have left a folder under this name or a file made by the update, and
    // remove_all takes either.
    fs::remove_all(ScorePath());
    if (c.file) WriteBytes(ScorePath(), GoodFile());
    if (c.folder) fs::create_directory(ScorePath());
    openError = c.openErr;
    TopTen read = GoodTable();
    // No case expects -1, so this shows when the reader fails to set the error.
    int error = -1;
    EXPECT_EQ(ReadScoreFile(read, ScorePath(), &error, c.ops), c.read);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(read, EmptyTopTen());

    // And an update neither creates nor replaces anything then.
    const ScoreFileUpdate u = AddToScoreFile({"NEW", 5, 1, "01-01-1991"}, ScorePath(), c.ops);
    // A missing file is the one an update may create, so the checks for a refusal do not apply to
    // it.
    if (c.read == ScoreRead::Missing) continue;
    EXPECT_EQ(u.found, ScoreRead::Unreadable);
    EXPECT_FALSE(u.saved);
    EXPECT_EQ(u.error, c.error);
    if (c.file) {
      EXPECT_EQ(ReadBytes(ScorePath()), GoodFile());
    } else {
      EXPECT_TRUE(fs::is_directory(ScorePath()));
    }
    EXPECT_EQ(FolderNames(), std::set<std::string>{"DELVORIX.SCR"});
  }
}

TEST_F(ScoreFileTest, SetsEveryDamagedFileAsideUnderAFreeName) {
  EXPECT_EQ(DamagedFileName(ScorePath()), (folder.path() / "DELVORIX.BAD").string());
  EXPECT_EQ(DamagedFileName(ScorePath(), 2), (folder.path() / "DELVORIX.BAD.2").string());
  fs::create_directory(folder.path() / "DELVORIX.BAD.1");  // not a file, but in the way too
  const char* const expected[] = {"DELVORIX.BAD", "DELVORIX.BAD.2", "DELVORIX.BAD.3"};
  for (int i = 0; i < 3; ++i) {
    WriteBytes(ScorePath(), "damage " + std::to_string(i));
    EXPECT_EQ(PrepareScoreFile(ScorePath()).keptAs, (folder.path() / expected[i]).string());
  }
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(ReadBytes(folder.path() / expected[i]), "damage " + std::to_string(i));
  // And a fresh table in its place.
  EXPECT_EQ(ReadBytes(ScorePath()), EmptyFile());
  EXPECT_EQ(FolderNames(),
            (std::set<std::string>{"DELVORIX.BAD", "DELVORIX.BAD.1", "DELVORIX.BAD.2",
                                   "DELVORIX.BAD.3", "DELVORIX.SCR"}));
}

// ---- the rewrite under failures ----

// What the replacement operations may do; reset by every test.
size_t writeBudget = 0;  // bytes that go through before the disk is full
size_t writeChunk = 0;   // most bytes one write takes
bool interruptOnce = false;
std::vector<std::string> opLog;
// When set, this runs inside LogRename, just before the real rename.
std::function<void()> beforeRename;

int FailOpen(const char*) {
  errno = EACCES;
  return -1;
}
// Stands in for the question whether an existing file may be written. It opens and changes
// nothing.
int MayNotWrite(const char*) {
  errno = EACCES;
  return -1;
}
ssize_t FailWrite(int, const void*, size_t) {
  errno = EIO;
  return -1;
}
// Reports no progress and sets no errno. The writer must treat this as a failure, as trying again
// would loop for ever; the test expects ENOSPC for it.
ssize_t StuckWrite(int, const void*, size_t) { return 0; }
// Passes bytes on until the budget is used up. With a budget of 100, a longer write stores 100
// bytes and the next call fails, leaving a half-written file to clean up.
ssize_t FillsUp(int fd, const void* bytes, size_t count) {
  if (writeBudget == 0) {
    errno = ENOSPC;
    return -1;
  }
  count = std::min(count, writeBudget);
  writeBudget -= count;
  return ::write(fd, bytes, count);
}
// Fails once with EINTR, then takes at most writeChunk bytes a call, so the writer has to repeat
// the interrupted call and carry on from where each short write ended.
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
// Closes the descriptor before reporting the failure, so that the test process does not leak one
// each time.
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

// Logs the bare file name, so the expected log does not depend on where the test's folder is.
int LogOpen(const char* path) {
  opLog.push_back(std::string("open ") + fs::path(path).filename().string());
  return SystemScoreFileOps.open(path);
}
ssize_t LogWrite(int fd, const void* bytes, size_t count) {
  // Successive writes become one entry, because the number of calls does not matter. back() needs
  // a log that is not empty, so the open must have been logged first.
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
  // At this moment the new file is written and closed while the old one still has its name.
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
               failRename = failOpen, readOnly = failOpen;
  failOpen.open = FailOpen;
  failWrite.write = FailWrite;
  stuck.write = StuckWrite;
  diskFull.write = FillsUp;
  failSync.sync = FailSync;
  failClose.close = FailClose;
  failRename.rename = FailRename;
  readOnly.mayWrite = MayNotWrite;
  struct Case {
    const char* name;
    ScoreFileOps ops;
    int error;
    bool oldFileOnly = false;  // only an old file can refuse
  };
  const Case cases[] = {
      {"open fails", failOpen, EACCES},
      {"the first write fails", failWrite, EIO},
      {"a write stalls", stuck, ENOSPC},
      {"the disk fills up half-way", diskFull, ENOSPC},
      {"fsync fails", failSync, EIO},
      {"close fails", failClose, EIO},
      {"rename fails", failRename, EXDEV},
      {"the player may not write the old file", readOnly, EACCES, true},
  };
  const std::string old = GoodFile();
  TopTen next = GoodTable();
  next[1].Initials = "NEW";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(ScorePath(), old);
    writeBudget = 100;
    EXPECT_FALSE(WriteTable(next, ScorePath(), c.ops));
    EXPECT_EQ(ReadBytes(ScorePath()), old);
    EXPECT_EQ(FolderNames(), std::set<std::string>{"DELVORIX.SCR"}) << "nothing left beside it";
    writeBudget = 100;
    const ScoreFileUpdate u = AddToScoreFile({"NEW", 1e6, 1, "01-01-1991"}, ScorePath(), c.ops);
    EXPECT_FALSE(u.saved);
    EXPECT_EQ(u.error, c.error) << std::strerror(u.error);
    EXPECT_EQ(u.table, GoodTable()) << "the table that stays";
    EXPECT_EQ(ReadBytes(ScorePath()), old);
    EXPECT_EQ(FolderNames(), std::set<std::string>{"DELVORIX.SCR"});

    // Creating a missing file fails the same way and leaves no file at all.
    fs::remove(ScorePath());
    if (c.oldFileOnly) continue;
    EXPECT_FALSE(PrepareScoreFile(ScorePath(), c.ops).saved);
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
    EXPECT_TRUE(WriteTable(GoodTable(), ScorePath(), c.ops));
    EXPECT_EQ(ReadBytes(ScorePath()), GoodFile());
    EXPECT_EQ(FolderNames(), std::set<std::string>{"DELVORIX.SCR"});
  }
}

TEST_F(ScoreFileTest, TheNewFileIsWholeAndSyncedBeforeItReplacesTheOld) {
  ScoreFileOps logged = SystemScoreFileOps;
  logged.open = LogOpen;
  logged.write = LogWrite;
  logged.sync = LogSync;
  logged.close = LogClose;
  logged.rename = LogRename;
  logged.syncFolder = LogSyncFolder;
  WriteBytes(ScorePath(), EmptyFile());
  opLog.clear();
  std::string oldAtRename, newAtRename;
  beforeRename = [&] {
    oldAtRename = ReadBytes(ScorePath());
    for (const std::string& name : FolderNames())
      if (name != "DELVORIX.SCR") newAtRename = ReadBytes(folder.path() / name);
  };
  fs::current_path(folder.path());
  EXPECT_TRUE(WriteTable(GoodTable(), "DELVORIX.SCR", logged));
  beforeRename = nullptr;
  // The new table's name is this process's own.
  ASSERT_EQ(opLog.size(), 6u);
  const std::string temp = opLog[0].substr(5);
  const std::string own = "DELVORIX.SCR." + std::to_string(getpid()) + ".";
  EXPECT_EQ(temp.substr(0, own.size()), own);
  EXPECT_EQ(temp.substr(temp.size() - 4), ".new");
  const std::vector<std::string> expected = {
      "open " + temp, "write", "sync", "close", "rename " + temp + " DELVORIX.SCR",
      "sync folder ."};
  EXPECT_EQ(opLog, expected);
  // A crash just before the rename would leave both files whole.
  EXPECT_EQ(oldAtRename, EmptyFile());
  EXPECT_EQ(newAtRename, GoodFile());
  EXPECT_EQ(ReadBytes(ScorePath()), GoodFile());
}

// ---- updates: the file as it is at the moment of writing ----

TEST_F(ScoreFileTest, PrepareLeavesAWholeFileAndTouchesAGoodOne) {
  struct Case {
    const char* name;
    std::string bytes;  // "" for no file
    ScoreRead found;
    std::string keptAs;
    std::string after;
  };
  // Whatever it finds here, PrepareScoreFile ends with a usable file and reports success. Damaged
  // bytes are moved aside and not thrown away, so the player can still get at them.
  const Case cases[] = {
      {"no file", "", ScoreRead::Missing, "", EmptyFile()},
      {"a damaged file", "ABC, 900\r\n", ScoreRead::Damaged, "DELVORIX.BAD", EmptyFile()},
      {"a good file", GoodFile(), ScoreRead::Read, "", GoodFile()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(ScorePath());
    fs::remove(folder.path() / "DELVORIX.BAD");
    if (!c.bytes.empty()) WriteBytes(ScorePath(), c.bytes);
    // The time is compared only for the good file, so any value will do when there is no file.
    const auto before =
        fs::exists(ScorePath()) ? fs::last_write_time(ScorePath()) : fs::file_time_type{};
    const ScoreFileUpdate u = PrepareScoreFile(ScorePath());
    EXPECT_EQ(u.found, c.found);
    EXPECT_TRUE(u.saved);
    // keptAs holds a path when something was set aside and is empty otherwise, hence the test
    // before taking the file name.
    EXPECT_EQ(u.keptAs.empty() ? "" : fs::path(u.keptAs).filename().string(), c.keptAs);
    EXPECT_EQ(ReadBytes(ScorePath()), c.after);
    if (!c.keptAs.empty()) {
      EXPECT_EQ(ReadBytes(folder.path() / c.keptAs), c.bytes);
    }
    if (c.found == ScoreRead::Read) {
      EXPECT_EQ(fs::last_write_time(ScorePath()), before) << "a good file is only read";
    }
  }
}

TEST_F(ScoreFileTest, AnEntryJoinsTheTableOnDiskNotTheOneReadBefore) {
  ASSERT_TRUE(WriteTable(EmptyTopTen(), ScorePath()));
  const ScoreFileUpdate first = PrepareScoreFile(ScorePath());
  ASSERT_EQ(first.table, EmptyTopTen());
  // Meanwhile another game wrote its entry.
  TopTen other = EmptyTopTen();
  other[1] = {"OTH", 800, 2, "01-01-1991"};
  ASSERT_TRUE(WriteTable(other, ScorePath()));

  const ScoreFileUpdate u = AddToScoreFile({"ME", 500, 1, "01-02-1991"}, ScorePath());
  EXPECT_TRUE(u.saved);
  EXPECT_EQ(u.entryAt, 2);
  TopTen read;
  ASSERT_EQ(ReadScoreFile(read, ScorePath()), ScoreRead::Read);
  EXPECT_EQ(read[1], (ScoreEntry{"OTH", 800, 2, "01-01-1991"}));
  EXPECT_EQ(read[2], (ScoreEntry{"ME", 500, 1, "01-02-1991"}));
  EXPECT_EQ(u.table, read);

  // One that others pushed out of the ten meanwhile is dropped, as the passes drop it.
  TopTen full = EmptyTopTen();
  for (int i = 1; i <= 10; ++i) full[i] = {"T", 1000.0 * (11 - i), 1, "01-01-1991"};
  ASSERT_TRUE(WriteTable(full, ScorePath()));
  const ScoreFileUpdate late = AddToScoreFile({"LOW", 999, 1, "01-02-1991"}, ScorePath());
  EXPECT_TRUE(late.saved);
  EXPECT_EQ(late.entryAt, 0);
  ASSERT_EQ(ReadScoreFile(read, ScorePath()), ScoreRead::Read);
  EXPECT_EQ(read, full) << Describe(read);
}

// Renaming a new file over the link itself would cut the link and leave the shared table
// unchanged. The link has to be followed first and the new file put beside its final target.
TEST_F(ScoreFileTest, ALinkedFileIsReplacedInItsOwnFolderAndStaysLinked) {
  const fs::path shared = folder.path() / "shared";
  fs::create_directory(shared);
  const fs::path target = shared / "table.scr";
  struct Case {
    const char* name;
    std::string link;  // what the link says
    bool targetExists;
  };
  const Case cases[] = {
      {"a relative link", "shared/table.scr", true},
      {"an absolute link", target.string(), true},
      {"a link to a file not there yet", "shared/table.scr", false},
      {"a link to a link", "second", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(ScorePath());
    fs::remove(folder.path() / "second");
    fs::remove(target);
    if (c.targetExists) {
      WriteBytes(target, GoodFile());
      // A mode unlikely to be the default, so that keeping it can be told from creating a new
      // file.
      fs::permissions(target, fs::perms(0640));
    }
    fs::create_symlink(c.link, ScorePath());
    // The chain runs from the score file to "second" and from there to the shared table, so
    // following a single link is not enough.
    if (c.link == "second") fs::create_symlink("shared/table.scr", folder.path() / "second");

    const ScoreFileUpdate u = AddToScoreFile({"LNK", 1e9, 1, "01-01-1991"}, ScorePath());
    ASSERT_TRUE(u.saved) << std::strerror(u.error);
    EXPECT_TRUE(fs::is_symlink(ScorePath()));
    EXPECT_EQ(fs::read_symlink(ScorePath()).string(), c.link);
    TopTen read;
    // Reads the target by its own path, which shows that the change arrived there. The score of
    // 1e9 beats 123456789 and so takes slot 1.
    ASSERT_EQ(ReadScoreFile(read, target.string()), ScoreRead::Read);
    EXPECT_EQ(read[1].Initials, "LNK");
    if (c.targetExists) {
      EXPECT_EQ(read[2], GoodTable()[1]);
      EXPECT_EQ(fs::status(target).permissions(), fs::perms(0640)) << "the mode is kept";
    }
    // Only the target may remain in the shared folder, with no temporary file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(shared), fs::directory_iterator()), 1)
        << "nothing left beside the target";
  }
  // A loop of links is no file to read or write.
  fs::remove(ScorePath());
  // The link names itself, so following it never reaches a file and ends in ELOOP.
  fs::create_symlink("DELVORIX.SCR", ScorePath());
  const ScoreFileUpdate loop = AddToScoreFile({"LNK", 1e6, 1, "01-01-1991"}, ScorePath());
  EXPECT_FALSE(loop.saved);
  EXPECT_EQ(loop.found, ScoreRead::Unreadable);
  EXPECT_EQ(loop.error, ELOOP);
}

TEST_F(ScoreFileTest, ARewriteKeepsTheFilesMode) {
  // Mode 0400 has no write permission at all. It can still be replaced, because a rename needs
  // permission on the folder and not on the file.
  for (const unsigned mode : {0600u, 0664u, 0644u, 0400u}) {
    SCOPED_TRACE(mode);
    fs::remove(ScorePath());
    WriteBytes(ScorePath(), GoodFile());
    fs::permissions(ScorePath(), fs::perms(mode));
    ScoreFileOps mayWrite = SystemScoreFileOps;
    mayWrite.mayWrite = [](const char*) { return 0; };  // as its owner may, whoever runs this
    ASSERT_TRUE(AddToScoreFile({"M", 1e6, 1, "01-01-1991"}, ScorePath(), mayWrite).saved);
    EXPECT_EQ(fs::status(ScorePath()).permissions(), fs::perms(mode));
  }
  // And the owner, where this process may give it (only the superuser may give a file away).
  if (geteuid() != 0) return;
  // The file now belongs to a user other than the one running the test, so a new file that merely
  // kept its creator's owner would show.
  ASSERT_EQ(chown(ScorePath().c_str(), 65534, 65534), 0);
  ASSERT_TRUE(AddToScoreFile({"O", 1e7, 1, "01-01-1991"}, ScorePath()).saved);
  struct stat st {};
  ASSERT_EQ(stat(ScorePath().c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
}

// Run as another user, as a shared game folder is: the player may write in the folder but not
// the file, or not even read it.
TEST_F(ScoreFileTest, AFileThePlayerMayNotWriteOrReadIsNotReplaced) {
  struct Case {
    const char* name;
    unsigned mode;
    ScoreRead found;
  };
  const Case cases[] = {{"mode 0444", 0444, ScoreRead::Read},
                        {"mode 000", 0000, ScoreRead::Unreadable}};
  // Everyone may create and rename files in the folder, so the file's own mode is all that can
  // stop the update.
  fs::permissions(folder.path(), fs::perms(0777));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(ScorePath());
    WriteBytes(ScorePath(), GoodFile());
    fs::permissions(ScorePath(), fs::perms(c.mode));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The group is changed first, because a process that has given up the superuser's identity
      // may no longer change it. Without superuser rights the child stays the file's owner, whom
      // both modes refuse as well.
      if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(10);
      // By the name in the working folder: the folders above it need not let the other in.
      const ScoreFileUpdate ready = PrepareScoreFile("DELVORIX.SCR");
      if (ready.found != c.found) _exit(13);
      const ScoreFileUpdate u = AddToScoreFile({"NEW", 1e6, 1, "01-01-1991"}, "DELVORIX.SCR");
      // The child leaves through _exit, so it runs neither the test framework's reporting nor the
      // clean-up that would remove the folder the parent still uses. Its exit status is the only
      // message back.
      _exit(u.saved ? 11 : u.error == EACCES && u.found == c.found ? 0 : 12);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "10: no other user, 11: replaced, 12: another error, 13: read otherwise";
    EXPECT_EQ(ReadBytes(ScorePath()), GoodFile());
    // Checks the mode too, as a replacement with the same bytes could otherwise go unnoticed.
    EXPECT_EQ(fs::status(ScorePath()).permissions(), fs::perms(c.mode));
    EXPECT_EQ(FolderNames(), std::set<std::string>{"DELVORIX.SCR"});
  }
}

TEST_F(ScoreFileTest, LeftoversOfOwnNewFilesGoAndNothingElseIsInTheWay) {
  // Leftovers are known by their names, whichever process they came from, so the middle parts
  // differ and one name has none.
  const std::string own[] = {"DELVORIX.SCR.new", "DELVORIX.SCR.4242.0badf00d.new",
                             "DELVORIX.SCR.1.a.new"};
  for (const std::string& name : own) WriteBytes(folder.path() / name, "half a table");
  // Not files of ours: a folder and a link under the old fixed name and a new-style name.
  fs::create_directory(folder.path() / "DELVORIX.SCR.new.d");
  WriteBytes(folder.path() / "keep", "x");
  struct Thing {
    const char* name;
    bool folder;
  };
  // The first two names look like temporary files but belong to a folder and a link. The third is
  // a link whose name does not end in ".new". All of them must stay.
  const Thing theirs[] = {{"DELVORIX.SCR.7.7.new", true},
                          {"DELVORIX.SCR.8.8.new", false},
                          {"DELVORIX.SCR.new.x", false}};
  for (const Thing& t : theirs) {
    if (t.folder) {
      fs::create_directory(folder.path() / t.name);
      WriteBytes(folder.path() / t.name / "inside", "x");
    } else {
      fs::create_symlink("keep", folder.path() / t.name);
    }
  }
  // The first round has no score file yet and the second replaces one, so both ways of writing
  // meet the same obstacles.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const ScoreFileUpdate u = AddToScoreFile({"NEW", 1e6, 1, "01-01-1991"}, ScorePath());
    EXPECT_TRUE(u.saved) << std::strerror(u.error);
  }
  std::set<std::string> expected = {"DELVORIX.SCR", "DELVORIX.SCR.new.d", "keep"};
  for (const Thing& t : theirs) expected.insert(t.name);
  EXPECT_EQ(FolderNames(), expected);
  // The links point here. Unchanged contents show that nothing was written through them.
  EXPECT_EQ(ReadBytes(folder.path() / "keep"), "x");
  // A folder under the old fixed name is no longer in the way either.
  fs::create_directory(folder.path() / "DELVORIX.SCR.new");
  EXPECT_TRUE(AddToScoreFile({"NEW", 1e6, 1, "01-01-1991"}, ScorePath()).saved);
  EXPECT_TRUE(fs::is_directory(folder.path() / "DELVORIX.SCR.new"));
}

// Games that end at the same moment in processes of their own, each with a score for the top
// ten, while another process keeps reading the file.
TEST_F(ScoreFileTest, GamesEndingTogetherInSeparateProcessesAllCount) {
  // Fewer than ten games a round matters: slot 10 then cannot hold a score of the current round,
  // so each new score qualifies whatever order the processes run in.
  constexpr int Games = 8, Rounds = 4;
  std::vector<double> all;
  int readerPipe[2];
  ASSERT_EQ(pipe(readerPipe), 0);
  const pid_t reader = fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    // Reads until the pipe closes; exits with the count of reads that did not find a whole
    // table (capped), so 0 means every read found one.
    close(readerPipe[1]);
    int bad = 0;
    bool seenFile = false;
    for (;;) {
      pollfd p{readerPipe[0], POLLIN, 0};
      // Nothing is written to this pipe. Closing its last write end makes poll report a hang-up,
      // even though only POLLIN was asked for. The zero timeout keeps the reads going without a
      // pause.
      if (poll(&p, 1, 0) > 0) break;
      TopTen t;
      const ScoreRead r = ReadScoreFile(t, "DELVORIX.SCR");
      if (r == ScoreRead::Read) seenFile = true;
      // A missing file is accepted only until the first good read. From then on a gap would mean
      // that a replacement was visible half done.
      if (r != ScoreRead::Read && (seenFile || r != ScoreRead::Missing)) ++bad;
    }
    // The largest status is 100 + 101 = 201, which fits the 8 bits an exit status has. Adding 101
    // marks a reader that saw no file at all.
    _exit(std::min(bad, 100) + (seenFile ? 0 : 101));
  }
  // The parent keeps the write end open, since closing it is the signal for the reader to stop.
  close(readerPipe[0]);

  for (int round = 1; round <= Rounds; ++round) {
    SCOPED_TRACE(round);
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> games;
    for (int g = 0; g < Games; ++g) {
      // Scores are unique and name their game: game 3 of round 2 has 2003. Each round beats all
      // the rounds before it.
      const double score = 1000.0 * round + g;
      all.push_back(score);
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        // The child must drop its own copy of the write end, or the read below would wait for
        // ever.
        close(go[1]);
        char c;
        if (read(go[0], &c, 1) != 0) _exit(20);  // all start when the pipe closes
        const ScoreFileUpdate ready = PrepareScoreFile();
        // Another game may have changed the table by now, but not enough to keep this score out.
        if (!ready.saved || !Qualifies(ready.table, score)) _exit(21);
        const ScoreEntry entry{"G" + std::to_string(g), score, int16_t(round), "01-01-1991"};
        const ScoreFileUpdate u = AddToScoreFile(entry);
        _exit(u.saved ? 0 : 22);
      }
      games.push_back(child);
    }
    close(go[0]);
    // Closes the last write end outside the children, so the waiting games see the end of the pipe
    // together and race for the file.
    close(go[1]);
    for (const pid_t child : games) {
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    // The ten best of every game so far, in the game's order.
    std::vector<double> best = all;
    // Sorting through reverse iterators puts the largest score first, as in the table.
    std::sort(best.rbegin(), best.rend());
    best.resize(std::min<size_t>(best.size(), 10));
    TopTen t;
    ASSERT_EQ(ReadScoreFile(t), ScoreRead::Read);
    std::vector<double> got;
    // Empty slots have score 0 and are left out. After the first round there are only eight
    // entries.
    for (int i = 1; i <= 10; ++i)
      if (t[i].EntryScore != 0) got.push_back(t[i].EntryScore);
    EXPECT_EQ(got, best) << Describe(t);
    // The remainder by 1000 gives the game's number back, so 2003 must carry "G3". This shows that
    // initials and scores stayed together.
    for (int i = 1; i <= static_cast<int>(got.size()); ++i)
      EXPECT_EQ(t[i].Initials, "G" + std::to_string(static_cast<int>(t[i].EntryScore) % 1000));
    EXPECT_EQ(FolderNames(), std::set<std::string>{"DELVORIX.SCR"});
  }
  // Must come before the wait below: the reader runs until this end closes, and the two would
  // otherwise wait for each other.
  close(readerPipe[1]);
  int status = 0;
  ASSERT_EQ(waitpid(reader, &status, 0), reader);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "reads that found no whole table (101 and up: no file)";
}

// ---- putting an older table back ----

// Only a file that still holds what the caller left in it goes back; anything else is left as
// it is, and nothing that is no plain file is ever waited on or written.
TEST_F(ScoreFileTest, APutBackWritesOnlyOverWhatItLeftThere) {
  const std::string ours = GoodFile(), older = EmptyFile(), theirs = WithLine(1, "OTH, 1 , 1 ,x");
  struct Case {
    const char* name;
    std::optional<std::string> before;  // the file now; none: no file
    bool fifo;
    std::optional<std::string> expected, bytes;
    PutBack result;
    std::optional<std::string> after;  // none: no file
  };
  const Case cases[] = {
      {"still ours", ours, false, ours, older, PutBack::Done, older},
      {"another game's since", theirs, false, ours, older, PutBack::LeftAlone, theirs},
      {"ours with more after it", ours + "x", false, ours, older, PutBack::LeftAlone, ours + "x"},
      {"gone since", std::nullopt, false, ours, older, PutBack::LeftAlone, std::nullopt},
      {"made since by another", theirs, false, std::nullopt, older, PutBack::LeftAlone, theirs},
      {"not there then: removed", ours, false, ours, std::nullopt, PutBack::Done, std::nullopt},
      {"not there then nor now: made", std::nullopt, false, std::nullopt, older, PutBack::Done,
       older},
      {"a FIFO in its place", std::nullopt, true, ours, older, PutBack::LeftAlone, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(ScorePath());
    if (c.before) WriteBytes(ScorePath(), *c.before);
    if (c.fifo) {
      ASSERT_EQ(mkfifo(ScorePath().c_str(), 0644), 0);
    }
    int error = -1;
    EXPECT_EQ(PutBackScoreFile(ScorePath(), c.expected, c.bytes, &error), c.result);
    EXPECT_EQ(error, 0) << std::strerror(error);
    if (c.fifo) {
      EXPECT_EQ(fs::status(ScorePath()).type(), fs::file_type::fifo);
      continue;
    }
    EXPECT_EQ(fs::exists(ScorePath()), c.after.has_value());
    EXPECT_EQ(ReadBytes(ScorePath()), c.after.value_or(""));
    EXPECT_EQ(FolderNames().size(), c.after ? 1u : 0u) << "nothing left beside it";
  }
}

// The put-back is an update like any other: another game that holds the folder's lock is
// waited for, and what it wrote meanwhile stays. The lock is held here, and the wait lets it go
// after writing the other game's table, so the order is always the same.
TEST_F(ScoreFileTest, APutBackWaitsForTheLockAndKeepsWhatAnotherGameWroteMeanwhile) {
  const std::string ours = GoodFile(), older = EmptyFile(), theirs = WithLine(1, "OTH, 1 , 1 ,x");
  WriteBytes(ScorePath(), ours);
  int lock = open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
  int waits = 0;
  const LockWait otherGame = [&] {
    if (++waits == 3) {
      WriteBytes(folder.path() / "other", theirs);
      fs::rename(folder.path() / "other", ScorePath());
      close(lock);
    }
    return true;
  };
  EXPECT_EQ(PutBackScoreFile(ScorePath(), ours, older, nullptr, SystemScoreFileOps, otherGame),
            PutBack::LeftAlone);
  EXPECT_EQ(waits, 3);
  EXPECT_EQ(ReadBytes(ScorePath()), theirs);

  // A wait given up leaves the file as it is, and says why.
  lock = open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
  int error = 0;
  EXPECT_EQ(PutBackScoreFile(ScorePath(), theirs, older, &error, SystemScoreFileOps,
                             [] { return false; }),
            PutBack::Failed);
  EXPECT_EQ(error, EWOULDBLOCK);
  EXPECT_EQ(ReadBytes(ScorePath()), theirs);
  close(lock);
}

// Another game ends while the put-back has its new table written and not yet renamed: that
// game waits for the lock, so its clean-up of leftovers never takes the put-back's file, and
// its entry goes into the table put back.
TEST_F(ScoreFileTest, AnotherGameEndingDuringAPutBackWaitsAndAddsToTheTablePutBack) {
  const std::string ours = GoodFile(), older = EmptyFile();
  WriteBytes(ScorePath(), ours);
  int waiting[2];
  ASSERT_EQ(pipe(waiting), 0);
  pid_t other = -1;
  ScoreFileOps slowRename = SystemScoreFileOps;
  slowRename.rename = LogRename;
  beforeRename = [&] {
    other = fork();
    if (other == 0) {
      // The put-back's lock came along with its open folder: only the parent's is the game's.
      for (int fd = 3; fd < 1024; ++fd)
        if (fd != waiting[1]) close(fd);
      bool told = false;
      const LockWait tell = [&] {
        if (!told) told = write(waiting[1], "w", 1) == 1;
        return true;
      };
      const ScoreFileUpdate u =
          AddToScoreFile({"OTH", 5, 1, "01-01-1991"}, "DELVORIX.SCR", SystemScoreFileOps, tell);
      _exit(u.saved && told ? 0 : 1);
    }
    close(waiting[1]);  // a game that never waits ends the read
    char c = 0;
    EXPECT_EQ(read(waiting[0], &c, 1), 1) << "the other game never waited";
  };
  opLog.clear();
  fs::current_path(folder.path());
  EXPECT_EQ(PutBackScoreFile(ScorePath(), ours, older, nullptr, slowRename), PutBack::Done);
  beforeRename = nullptr;
  close(waiting[0]);
  ASSERT_GT(other, 0);
  int status = 0;
  ASSERT_EQ(waitpid(other, &status, 0), other);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  TopTen read;
  ASSERT_EQ(ReadScoreFile(read, ScorePath()), ScoreRead::Read);
  EXPECT_EQ(read[1], (ScoreEntry{"OTH", 5, 1, "01-01-1991"})) << Describe(read);
  EXPECT_EQ(read[2], EmptyEntry());
  EXPECT_EQ(FolderNames(), std::set<std::string>{"DELVORIX.SCR"});
}

// Through a link the target gets the table and the link stays; the writer's names are its
// own, so a leftover ".new" link beside the file or its target is never written through.
TEST_F(ScoreFileTest, APutBackKeepsTheLinkAndWritesThroughNoOther) {
  const std::string ours = GoodFile(), older = EmptyFile();
  fs::create_directory(folder.path() / "shared");
  const fs::path target = folder.path() / "shared" / "table.scr";
  WriteBytes(target, ours);
  fs::create_symlink("shared/table.scr", ScorePath());
  WriteBytes(folder.path() / "victim", "not a table");
  fs::create_symlink("victim", folder.path() / "DELVORIX.SCR.new");
  fs::create_symlink("../victim", folder.path() / "shared" / "table.scr.new");
  EXPECT_EQ(PutBackScoreFile(ScorePath(), ours, older), PutBack::Done);
  EXPECT_EQ(fs::read_symlink(ScorePath()), "shared/table.scr");
  EXPECT_EQ(ReadBytes(target), older);
  EXPECT_EQ(ReadBytes(folder.path() / "victim"), "not a table");
  EXPECT_TRUE(fs::is_symlink(folder.path() / "DELVORIX.SCR.new"));
  EXPECT_TRUE(fs::is_symlink(folder.path() / "shared" / "table.scr.new"));
}

// What a copy of the program keeps of the game's files: never more than the game reads, and
// nothing of what is no plain file.
TEST_F(ScoreFileTest, AKeptCopyOfAGameFileIsBoundedAndNeverWaits) {
  WriteBytes(ScorePath(), std::string(GameFileMax * 3, 'x'));
  EXPECT_EQ(ReadGameFile(ScorePath()), std::string(GameFileMax, 'x'));
  fs::remove(ScorePath());
  EXPECT_EQ(ReadGameFile(ScorePath()), std::nullopt);
  ASSERT_EQ(mkfifo(ScorePath().c_str(), 0644), 0);
  EXPECT_EQ(ReadGameFile(ScorePath()), std::nullopt);
  fs::remove(ScorePath());
  fs::create_symlink("/dev/zero", ScorePath());
  EXPECT_EQ(ReadGameFile(ScorePath()), std::nullopt);
  TopTen t;
  EXPECT_EQ(ReadScoreFile(t, ScorePath()), ScoreRead::Unreadable);
}

// ---- where no new file can take the old one's place ----

// Runs `body` in a child process as the user nobody, in the working folder (the folders above
// it need not let that user in); its exit status, or -1 when there is no such user to be.
int AsNobody(const std::function<int()>& body) {
  if (geteuid() != 0) return -1;
  const pid_t child = fork();
  if (child < 0) return -2;
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(99);
    _exit(body());
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -2;
  return WEXITSTATUS(status) == 99 ? -1 : WEXITSTATUS(status);
}

ino_t InodeOf(const fs::path& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A writable score file in a folder the player may not write, directly or through a link from
// the player's own folder: no new file can be put in its place, so the file itself takes the
// new table, and keeps its owner and mode.
TEST_F(ScoreFileTest, AWritableFileInAFolderThePlayerMayNotWriteIsRewrittenInPlace) {
  struct Case {
    const char* name;
    std::string play;  // the folder the game runs in, inside the test's folder
    std::string link;  // what the game's DELVORIX.SCR links to; "" for the file itself
  };
  const Case cases[] = {{"the file itself", ".", ""},
                        {"through a link from the player's folder", "mine", "../DELVORIX.SCR"}};
  fs::permissions(folder.path(), fs::perms(0755));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(ScorePath(), GoodFile());
    fs::permissions(ScorePath(), fs::perms(0666));
    const ino_t inode = InodeOf(ScorePath());
    if (!c.link.empty()) {
      fs::create_directory(folder.path() / c.play);
      fs::permissions(folder.path() / c.play, fs::perms(0777));
      fs::create_symlink(c.link, folder.path() / c.play / "DELVORIX.SCR");
    }
    const int status = AsNobody([&c] {
      if (chdir(c.play.c_str()) != 0) return 10;
      const ScoreFileUpdate ready = PrepareScoreFile("DELVORIX.SCR");
      if (!ready.saved || ready.found != ScoreRead::Read) return 11;
      const ScoreFileUpdate u = AddToScoreFile({"NOB", 1e6, 1, "01-01-1991"}, "DELVORIX.SCR");
      return u.saved && u.entryAt == 2 ? 0 : 12;
    });
    if (status == -1) GTEST_SKIP() << "needs to run as root, to be the user nobody";
    EXPECT_EQ(status, 0) << "10: no way in, 11: not read, 12: not saved";
    TopTen read;
    ASSERT_EQ(ReadScoreFile(read, ScorePath()), ScoreRead::Read);
    EXPECT_EQ(read[2], (ScoreEntry{"NOB", 1e6, 1, "01-01-1991"}));
    EXPECT_EQ(read[1], GoodTable()[1]);
    EXPECT_EQ(InodeOf(ScorePath()), inode) << "the same file, written over";
    EXPECT_EQ(fs::status(ScorePath()).permissions(), fs::perms(0666));
    if (!c.link.empty()) {
      EXPECT_TRUE(fs::is_symlink(folder.path() / c.play / "DELVORIX.SCR"));
      fs::remove_all(folder.path() / c.play);
    }
    EXPECT_EQ(FolderNames(), std::set<std::string>{"DELVORIX.SCR"});
  }
}

// A file with a second name: a new file would leave the other name with the old table, so
// the file is rewritten in place and both names show the new one. A write that fails half-way
// puts the old bytes back.
TEST_F(ScoreFileTest, AFileWithTwoNamesIsRewrittenInPlaceAndBothShowTheNewTable) {
  const fs::path other = folder.path() / "SHARED.SCR";
  WriteBytes(ScorePath(), GoodFile());
  fs::create_hard_link(ScorePath(), other);
  const ScoreFileUpdate u = AddToScoreFile({"TWO", 1e9, 1, "01-01-1991"}, ScorePath());
  ASSERT_TRUE(u.saved) << std::strerror(u.error);
  TopTen read;
  for (const fs::path& name : {fs::path(ScorePath()), other}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(ReadScoreFile(read, name.string()), ScoreRead::Read);
    EXPECT_EQ(read[1].Initials, "TWO");
    EXPECT_EQ(read[2], GoodTable()[1]);
  }
  EXPECT_EQ(InodeOf(ScorePath()), InodeOf(other));
  EXPECT_EQ(FolderNames(), (std::set<std::string>{"DELVORIX.SCR", "SHARED.SCR"}));

  ScoreFileOps failWrite = SystemScoreFileOps, diskFull = failWrite, failSync = failWrite;
  failWrite.write = FailWrite;
  diskFull.write = FillsUp;
  failSync.sync = FailSync;
  struct Case {
    const char* name;
    ScoreFileOps ops;
    int error;
  };
  const Case cases[] = {{"the first write fails", failWrite, EIO},
                        {"the disk fills up half-way", diskFull, ENOSPC},
                        {"fsync fails", failSync, EIO}};
  const std::string before = ReadBytes(ScorePath());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeBudget = 100;
    const ScoreFileUpdate failed =
        AddToScoreFile({"NOT", 2e9, 1, "01-01-1991"}, ScorePath(), c.ops);
    EXPECT_FALSE(failed.saved);
    EXPECT_EQ(failed.error, c.error) << std::strerror(failed.error);
    EXPECT_EQ(ReadBytes(ScorePath()), before);
    EXPECT_EQ(ReadBytes(other), before);
  }
}

// A table whose bytes would not read back as itself is never written, by either way.
TEST_F(ScoreFileTest, ATableThatWouldNotReadBackIsNotWritten) {
  WriteBytes(ScorePath(), GoodFile());
  for (const bool twoNames : {false, true}) {
    SCOPED_TRACE(twoNames ? "in place" : "by rename");
    if (twoNames) fs::create_hard_link(ScorePath(), folder.path() / "SHARED.SCR");
    const ScoreFileUpdate u = AddToScoreFile({"A,B", 1e9, 1, "01-01-1991"}, ScorePath());
    EXPECT_FALSE(u.saved);
    EXPECT_EQ(u.error, EINVAL);
    EXPECT_EQ(ReadBytes(ScorePath()), GoodFile());
  }
}

int NoLocks(int) {
  errno = ENOLCK;
  return -1;
}

// A file system without locks (flock gives ENOLCK, as some network ones do): games ending
// together take turns by a lock file beside the score file instead, and all count. One left
// by a game that died long ago is taken over; a fresh one is waited for.
TEST_F(ScoreFileTest, WithoutFileLocksGamesTakeTurnsByALockFile) {
  ScoreFileOps noLocks = SystemScoreFileOps;
  noLocks.lock = NoLocks;
  constexpr int Games = 8, Rounds = 3;
  std::vector<double> all;
  for (int round = 1; round <= Rounds; ++round) {
    SCOPED_TRACE(round);
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> games;
    for (int g = 0; g < Games; ++g) {
      const double score = 1000.0 * round + g;
      all.push_back(score);
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        close(go[1]);
        char c;
        if (read(go[0], &c, 1) != 0) _exit(20);
        const ScoreEntry entry{"G" + std::to_string(g), score, 1, "01-01-1991"};
        _exit(AddToScoreFile(entry, "DELVORIX.SCR", noLocks).saved ? 0 : 22);
      }
      games.push_back(child);
    }
    close(go[0]);
    close(go[1]);
    for (const pid_t child : games) {
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    std::vector<double> best = all;
    std::sort(best.rbegin(), best.rend());
    best.resize(std::min<size_t>(best.size(), 10));
    TopTen t;
    ASSERT_EQ(ReadScoreFile(t, ScorePath()), ScoreRead::Read);
    std::vector<double> got;
    for (int i = 1; i <= 10; ++i)
      if (t[i].EntryScore != 0) got.push_back(t[i].EntryScore);
    EXPECT_EQ(got, best) << Describe(t);
    EXPECT_EQ(FolderNames(), std::set<std::string>{"DELVORIX.SCR"}) << "no lock file left";
  }

  const fs::path lockFile = folder.path() / "DELVORIX.SCR.lock";
  WriteBytes(lockFile, "");
  int waits = 0;
  const LockWait giveUp = [&waits] { return ++waits < 3; };
  const ScoreFileUpdate held =
      AddToScoreFile({"NEW", 1e9, 1, "01-01-1991"}, ScorePath(), noLocks, giveUp);
  EXPECT_FALSE(held.saved);
  EXPECT_EQ(held.error, EWOULDBLOCK);
  EXPECT_EQ(waits, 3);
  EXPECT_TRUE(fs::exists(lockFile)) << "another game's lock file stays";
  fs::last_write_time(lockFile, fs::file_time_type::clock::now() - std::chrono::minutes(2));
  EXPECT_TRUE(AddToScoreFile({"NEW", 1e9, 1, "01-01-1991"}, ScorePath(), noLocks, giveUp).saved);
  EXPECT_EQ(FolderNames(), std::set<std::string>{"DELVORIX.SCR"});
}

// A chain of relative links across folders: each link's target is read against the folder of
// that link, not the game's folder nor the first link's. Decoys stand where a wrong folder
// would lead.
TEST_F(ScoreFileTest, AChainOfRelativeLinksAcrossFoldersLeadsToTheRightFile) {
  const fs::path root = folder.path(), game = root / "game";
  fs::create_directories(game / "sub");
  fs::create_directories(game / "deep");
  fs::create_symlink("sub/l1", game / "DELVORIX.SCR");
  fs::create_symlink("../deep/l2", game / "sub" / "l1");
  fs::create_symlink("table.scr", game / "deep" / "l2");
  const fs::path table = game / "deep" / "table.scr";
  WriteBytes(table, GoodFile());
  const fs::path decoys[] = {root / "deep" / "l2", game / "sub" / "table.scr", game / "table.scr",
                             root / "table.scr"};
  for (const fs::path& decoy : decoys) WriteBytes(decoy, "decoy");

  const std::string path = (game / "DELVORIX.SCR").string();
  const ScoreFileUpdate u = AddToScoreFile({"LNK", 1e9, 1, "01-01-1991"}, path);
  ASSERT_TRUE(u.saved) << std::strerror(u.error);
  TopTen read;
  ASSERT_EQ(ReadScoreFile(read, table.string()), ScoreRead::Read);
  EXPECT_EQ(read[1].Initials, "LNK");
  EXPECT_EQ(read[2], GoodTable()[1]);
  // And the table put back goes the same way.
  EXPECT_EQ(PutBackScoreFile(path, ReadBytes(table), GoodFile()), PutBack::Done);
  EXPECT_EQ(ReadBytes(table), GoodFile());
  for (const fs::path& decoy : decoys) EXPECT_EQ(ReadBytes(decoy), "decoy") << decoy;
  for (const fs::path& link : {game / "DELVORIX.SCR", game / "sub" / "l1", game / "deep" / "l2"})
    EXPECT_TRUE(fs::is_symlink(link)) << link;
}

}  // namespace
