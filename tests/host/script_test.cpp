/*
 * Checks timed session scripts from text to effect: parsing into commands stamped in clock cycles,
 * reading from files and pipes, playing onto a Machine, and recording back into a script. Parser
 * tests compare commands or the line and message of a ScriptError. Player tests either call
 * RunUntil directly or attach the player as the Machine's host, where a polling program takes keys
 * until ProgramExit ends it. Screenshot tests draw into display memory and read the PNG back.
 * Random input comes from fixed seeds, so a failure can be repeated.
 */
#include "host/session/script.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

#include "host/files/quit.h"
#include "host/picture/png.h"
#include "host/session/script_player.h"
#include "host/session/script_recorder.h"
#include "pc/clock.h"
#include "pc/machine.h"
#include "pc/pckeys.h"
#include "pc/stop.h"
#include "png_read.h"
#include "runtime/keys.h"
#include "runtime/timer.h"
#include "shell/dump.h"
#include "state/game.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Reads the whole script at once; a ScriptError passes through to the caller, which the tests of
// bad input rely on.
Script Parse(const std::string& text) {
  std::istringstream in(text);
  return ParseScript(in);
}

// One second in clock cycles, 1193182, the unit of the stamps in these tests.
constexpr uint64_t Second = PitHz;

// The op's number is the index, so the names must stay in the order of the ScriptOp values, and a
// new op needs a name here.
std::string OpName(ScriptOp op) {
  constexpr const char* names[] = {"press", "release", "shot", "dump", "end"};
  return names[static_cast<int>(op)];
}

// Commands are compared through this text, so a failed comparison prints the differing fields. The
// key is shown as numbers, which keeps control characters readable.
std::string Describe(const ScriptCommand& c) {
  return OpName(c.op) + " at " + std::to_string(c.at) + " key " + std::to_string(c.key.ascii) +
         "/" + std::to_string(c.key.scan) + " path '" + c.path + "'" + (c.aspect ? " 4:3" : "") +
         " line " + std::to_string(c.line);
}

std::string Describe(const std::vector<ScriptCommand>& commands) {
  std::string out;
  for (const auto& c : commands) out += Describe(c) + "\n";
  return out;
}

// --- parsing ---------------------------------------------------------------------------------

TEST(ParseScript, ReadsEveryCommandAtItsTime) {
  const Script s = Parse(
      "# a session\n"
      "clock 09:30:15.25\n"
      "date 02-29-1992\n"
      "\n"
      "at 4.250 press right   # held\n"
      "at 4.4 release right\n"
      "wait 3t\n"
      "key y\n"
      "\tat 9 shot board.png 4:3\n"
      "at 9 shot plain.png\n"
      "wait 0.5\n"
      "dump state.txt\n"
      "at 30 end\n");
  EXPECT_EQ(s.startHundredths, ((9 * 60 + 30) * 60 + 15) * 100 + 25);
  EXPECT_EQ(s.month, 2);
  EXPECT_EQ(s.day, 29);
  EXPECT_EQ(s.year, 1992);
  const uint64_t at44 = 5250001;  // 4.4 s: 5250000.8 cycles, rounded
  // A key line gives a press and a release with the same stamp and line. Its time is 4.4 s plus 3
  // ticks, and the later wait of 0.5 counts from the last "at", giving 9.5 s for the dump.
  const std::vector<ScriptCommand> want = {
      {5071024, ScriptOp::Press, ArrowRight, "", false, 5},  // 4.25 s: 5071023.5 -> up
      {at44, ScriptOp::Release, ArrowRight, "", false, 6},
      {at44 + 3 * CyclesPerTick, ScriptOp::Press, {'y', 21}, "", false, 8},
      {at44 + 3 * CyclesPerTick, ScriptOp::Release, {'y', 21}, "", false, 8},
      {9 * Second, ScriptOp::Shot, {}, "board.png", true, 9},
      {9 * Second, ScriptOp::Shot, {}, "plain.png", false, 10},
      {9 * Second + Second / 2, ScriptOp::Dump, {}, "state.txt", false, 12},
      {30 * Second, ScriptOp::End, {}, "", false, 13},
  };
  // The count must match before the loop, which indexes both lists by the size of the expected
  // one.
  ASSERT_EQ(s.commands.size(), want.size()) << Describe(s.commands);
  for (size_t i = 0; i < want.size(); ++i)
    EXPECT_EQ(Describe(s.commands[i]), Describe(want[i])) << "command " << i;
}

TEST(ParseScript, DefaultsWithoutClockOrDate) {
  const Script s = Parse("end\n");
  // Without a clock line the session starts at noon, 12 * 3600 * 100 = 4320000 hundredths after
  // midnight.
  EXPECT_EQ(s.startHundredths, 12LL * 3600 * 100);
  EXPECT_EQ(s.month, 1);
  EXPECT_EQ(s.day, 1);
  EXPECT_EQ(s.year, 1991);
  ASSERT_EQ(s.commands.size(), 1u);
  // A command with no time before it happens at cycle 0.
  EXPECT_EQ(s.commands[0].at, 0u);
}

TEST(ParseScript, TimesAreExactCycles) {
  struct Case {
    const char* time;
    uint64_t cycles;
  };
  // Decimal times round to the nearest cycle, and a time in ticks is a multiple of 65536. An hour,
  // 4295455200 cycles, is already more than 32 bits hold, so the larger rows also catch a stamp
  // cut short.
  constexpr Case cases[] = {
      {"0", 0},
      {"1", 1193182},
      {"0.5", 596591},
      {".5", 596591},
      {"2.", 2386364},
      {"0.000000419", 0},  // 0.49994 of a cycle
      {"0.000000420", 1},  // 0.50114 of a cycle
      {"0.000000838", 1},
      {"0.000001677", 2},  // 2.00096
      {"3600", 4295455200},
      {"3600.000000001", 4295455200},
      {"86400.123456789", 103091072106},  // 103091072106.418
      {"1000000000", 1193182000000000},
      {"0t", 0},
      {"1t", 65536},
      {"18t", 18 * 65536},
  };
  for (const Case& c : cases) {
    const Script s = Parse(std::string("at ") + c.time + " end\n");
    ASSERT_EQ(s.commands.size(), 1u) << c.time;
    EXPECT_EQ(s.commands[0].at, c.cycles) << c.time;
  }
}

// A wait moves the current time whether it stands alone or before a command. Here the release of a
// is at 1193182 + 196608 + 596591 = 1986381 cycles, and the release of b 131072 later.
TEST(ParseScript, WaitAddsToTheLastTime) {
  const Script s = Parse("at 1 press a\nwait 3t\nwait 0.5\nrelease a\nwait 2t release b\n");
  ASSERT_EQ(s.commands.size(), 3u);
  EXPECT_EQ(s.commands[1].at, Second + 3 * CyclesPerTick + Second / 2);
  EXPECT_EQ(s.commands[2].at, s.commands[1].at + 2 * CyclesPerTick);
}

TEST(ParseScript, KeyNames) {
  struct Case {
    const char* name;
    Key key;
  };
  // A key can be a name, a single character or an ascii/scan pair. The scan code tells apart keys
  // with the same character, as keypad 5 (76) from the digit row, while y and Y share scan 21 and
  // differ in the character.
  constexpr Case cases[] = {
      {"up", ArrowUp},     {"down", ArrowDown}, {"left", ArrowLeft}, {"right", ArrowRight},
      {"enter", {13, 28}}, {"esc", {27, 1}},    {"space", {32, 57}}, {"backspace", {8, 14}},
      {"tab", {9, 15}},    {"f1", {0, 59}},     {"f12", {0, 134}},   {"kp0", {'0', 82}},
      {"kp5", {'5', 76}},  {"y", {'y', 21}},    {"Y", {'Y', 21}},    {"7", {'7', 8}},
      {".", {'.', 52}},    {"0/255", {0, 255}}, {"224/72", ArrowUp},
  };
  for (const Case& c : cases) {
    const Script s = Parse(std::string("press ") + c.name + "\n");
    ASSERT_EQ(s.commands.size(), 1u) << c.name;
    EXPECT_EQ(s.commands[0].key, c.key) << c.name;
  }
}

TEST(ParseScript, BadLinesSayWhereAndWhy) {
  struct Case {
    const char* script;
    int line;
    const char* word;  // somewhere in the message
  };
  constexpr Case cases[] = {
      {"jump 3\n", 1, "unknown command"},
      {"\n# ok\nat 1 fly\n", 3, "unknown command"},
      {"at\n", 1, "needs a time"},
      {"at 1\n", 1, "needs a command"},
      {"at x press a\n", 1, "bad time"},
      {"at -1 press a\n", 1, "bad time"},
      {"at +1 press a\n", 1, "bad time"},
      {"at 1.2.3 press a\n", 1, "bad time"},
      {"at . press a\n", 1, "bad time"},
      {"at 0.0000000001 end\n", 1, "bad time"},  // ten decimals
      {"at 1e3 end\n", 1, "bad time"},
      {"at 99999999999 end\n", 1, "bad time"},
      {"at 18446744073709551616 end\n", 1, "bad time"},
      {"wait t\n", 1, "bad time"},
      {"wait 1.5t\n", 1, "bad time"},
      {"at 5 end\nat 4 end\n", 2, "backwards"},
      {"wait 999999999\nwait 999999999\n", 2, "too far"},
      {"press\n", 1, "needs a key"},
      {"press upp\n", 1, "bad key"},
      {"press 256/1\n", 1, "bad key"},
      {"key \x01\n", 1, "bad key"},
      {"release a b\n", 1, "unexpected"},
      {"shot\n", 1, "file name"},
      {"at 2 shot a.png 16:9\n", 1, "4:3"},
      {"shot a.png 4:3 x\n", 1, "unexpected"},
      {"dump\n", 1, "file name"},
      {"dump a b\n", 1, "unexpected"},
      {"end now\n", 1, "unexpected"},
      {"clock\n", 1, "needs a value"},
      {"clock 24:00:00.00\n", 1, "bad clock"},
      {"clock 12:60:00\n", 1, "bad clock"},
      {"clock 12:00:60\n", 1, "bad clock"},
      {"clock 12:00:00.100\n", 1, "bad clock"},
      {"clock 12:00\n", 1, "bad clock"},
      {"clock 12:00:00.\n", 1, "bad clock"},
      {"clock 12:00:00.5\n", 1, "bad clock"},  // hundredths are two digits
      {"clock 12:00:00 x\n", 1, "unexpected"},
      {"date 13-01-1991\n", 1, "bad date"},
      {"date 02-29-1991\n", 1, "bad date"},
      {"date 02-30-2000\n", 1, "bad date"},
      {"date 04-31-1991\n", 1, "bad date"},
      {"date 00-10-1991\n", 1, "bad date"},
      {"date 1-1-1991\n", 1, "bad date"},
      {"date 01-01-1979\n", 1, "bad date"},
      {"at 3 clock 10:00:00\n", 1, "takes no time"},
  };
  for (const Case& c : cases) {
    try {
      // The result is dropped, as only the exception matters; reaching the next statement means
      // the bad line was accepted.
      Parse(c.script);
      ADD_FAILURE() << "no error for: " << c.script;
    } catch (const ScriptError& e) {
      // Both the line and a word of the message are checked, so a row cannot pass by being refused
      // for some other reason.
      EXPECT_EQ(e.line, c.line) << c.script;
      EXPECT_NE(e.message.find(c.word), std::string::npos) << c.script << " -> " << e.message;
    }
  }
}

std::string Repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// The last line counts as a line without its line feed too, read from text or from a file.
TEST(ParseScript, ABadLastLineWithoutItsLineEndHasItsNumber) {
  struct Case {
    std::string script;
    int line;
  };
  // The padding is 7000 lines of 10 bytes, so the bad line starts after 70000 bytes and the line
  // count has to carry over from one read to the next.
  const Case cases[] = {
      {"at 1 fly", 1},
      {"at 1 key y\nat 2 fly", 2},
      {"\n\n# a comment\nclock 99", 4},
      {"at 1 key y\r\nat 2 fly\r", 2},
      {Repeated("# padding\n", 7000) + "at 1 fly", 7001},  // past the reader's first read
  };
  // The file is written by its full path but loaded as plain "s.txt", so this relies on TempFolder
  // being the working folder while it lives.
  const TempFolder folder("script-last-line");
  for (const Case& c : cases) {
    WriteBytes(folder.path() / "s.txt", c.script);
    for (const bool file : {false, true}) {
      // Only the last 40 characters go into the trace. The size is tested first because size() is
      // unsigned and a shorter script would wrap below zero.
      SCOPED_TRACE(c.script.substr(c.script.size() > 40 ? c.script.size() - 40 : 0));
      try {
        if (file)
          LoadScript("s.txt");
        else
          Parse(c.script);
        ADD_FAILURE() << "no error";
      } catch (const ScriptError& e) {
        EXPECT_EQ(e.line, c.line) << e.message;
      }
    }
  }
}

TEST(ParseScript, AcceptsTheEdgesOfItsRanges) {
  struct Case {
    const char* line;
    int64_t hundredths;
    int month, day, year;
  };
  // A clock line leaves the default date alone, and a date line the default noon, so each row
  // shows one default. The hour may have one digit and the hundredths may be missing: 7:05:09 is
  // 25509 s, or 2550900 hundredths. The year 2000 is a leap year because 400 divides it.
  constexpr Case cases[] = {
      {"clock 00:00:00.00", 0, 1, 1, 1991},
      {"clock 23:59:59.99", HundredthsPerDay - 1, 1, 1, 1991},
      {"clock 7:05:09", (7 * 3600 + 5 * 60 + 9) * 100, 1, 1, 1991},
      {"clock 00:00:01.05", 105, 1, 1, 1991},
      {"date 02-29-2000", 12 * 360000, 2, 29, 2000},
      {"date 12-31-2099", 12 * 360000, 12, 31, 2099},
      {"date 01-01-1980", 12 * 360000, 1, 1, 1980},
  };
  for (const Case& c : cases) {
    const Script s = Parse(std::string(c.line) + "\r\n");  // CRLF files read the same
    EXPECT_EQ(s.startHundredths, c.hundredths) << c.line;
    EXPECT_EQ(s.month, c.month) << c.line;
    EXPECT_EQ(s.day, c.day) << c.line;
    EXPECT_EQ(s.year, c.year) << c.line;
  }
}

// Random garbage must end in a ScriptError or a script in time order, nothing else.
TEST(ParseScript, GarbageNeverBreaksIt) {
  // Real commands, times and keys stand beside broken ones, so that some texts get past the first
  // word and a few parse whole.
  const std::vector<std::string> words = {
      "at",         "wait",
      "press",      "release",
      "key",        "shot",
      "dump",       "end",
      "clock",      "date",
      "4:3",        "#",
      "1",          "0.5",
      "3t",         "up",
      "y",          "a/b",
      "255/255",    "12:00:00.00",
      "02-29-1992", "99999999999999999999",
      ".",          "t",
      "-",          "x.png",
      "\xff\xfe",   "\t",
      "",
  };
  // The fixed seed makes the same 3000 texts on each run.
  std::mt19937 rng(12345);
  int parsed = 0, rejected = 0;
  for (int run = 0; run < 3000; ++run) {
    std::string text;
    const int lines = 1 + static_cast<int>(rng() % 6);
    for (int l = 0; l < lines; ++l) {
      // Zero tokens are possible, which leaves a line blank.
      const int tokens = static_cast<int>(rng() % 5);
      for (int t = 0; t < tokens; ++t) {
        // About one token in four is up to five random bytes, which may include a line feed, a #
        // or a zero byte.
        if (rng() % 4 == 0) {
          const int len = static_cast<int>(rng() % 6);
          for (int i = 0; i < len; ++i) text += static_cast<char>(rng() % 256);
        } else {
          text += words[rng() % words.size()];
        }
        text += ' ';
      }
      text += '\n';
    }
    try {
      const Script s = Parse(text);
      ++parsed;
      // Equal stamps are fine, as a key line makes two. Starting at 1 also lets an empty script
      // pass without reading before its first command.
      for (size_t i = 1; i < s.commands.size(); ++i)
        ASSERT_LE(s.commands[i - 1].at, s.commands[i].at) << text;
    } catch (const ScriptError& e) {
      ++rejected;
      ASSERT_GE(e.line, 1) << text;
      // The line feeds are counted in the text itself, since random bytes may have added some
      // beyond the lines made by the loop. The text ends in a line feed, so that count is its
      // number of lines.
      ASSERT_LE(e.line, std::count(text.begin(), text.end(), '\n')) << text;
      ASSERT_FALSE(e.message.empty()) << text;
    }
  }
  // Both outcomes must occur; if all texts were refused, the check of the time order would never
  // have run.
  EXPECT_GT(parsed, 0);
  EXPECT_GT(rejected, 0);
}

TEST(LoadScript, UnreadableFileIsLineZero) {
  try {
    LoadScript("/nonexistent/dir/script.txt");
    FAIL() << "no error";
  } catch (const ScriptError& e) {
    EXPECT_EQ(e.line, 0);
    EXPECT_NE(e.message.find("cannot read"), std::string::npos);
  }
}

TEST(LoadScript, SampleScriptsAreValid) {
  const fs::path dir = fs::path(DELVORIX_SOURCE_DIR) / "tests" / "scripts";
  int count = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".txt") continue;
    ++count;
    try {
      const Script s = LoadScript(entry.path().string());
      EXPECT_FALSE(s.commands.empty()) << entry.path();
      // A sample has to finish with an explicit end, though the player would also stop when the
      // commands run out.
      EXPECT_EQ(s.commands.back().op, ScriptOp::End) << entry.path();
    } catch (const ScriptError& e) {
      ADD_FAILURE() << entry.path() << ":" << e.line << ": " << e.message;
    }
  }
  // Without this the test would pass on a folder that holds no scripts.
  EXPECT_GT(count, 0);
}

// Lines as long as the bound are read, one byte more is refused with its number, wherever the
// line falls among the reads.
TEST(ScriptReader, RefusesALineLongerThanTheBoundWithItsNumber) {
  const std::string pad(60 * 1024, '#');  // a comment that puts the next line across a read
  struct Case {
    std::string text;
    int line;  // 0: read
  };
  // The command "at 1 key y" is 10 bytes, so ScriptLineMax - 10 spaces fill the line to the bound
  // exactly and one more goes over. The line feed is not counted, and comments are held to the
  // same bound.
  const Case cases[] = {
      {"at 1 key y" + std::string(ScriptLineMax - 10, ' ') + "\n", 0},
      {"at 1 key y" + std::string(ScriptLineMax - 9, ' ') + "\n", 1},
      {"at 1 key y" + std::string(ScriptLineMax - 10, ' '), 0},  // the last line, no line feed
      {"at 1 key y" + std::string(ScriptLineMax - 9, ' '), 1},
      {"\n" + pad.substr(0, ScriptLineMax) + "\nend\n", 0},
      {"\n" + pad + "\nend\n", 2},
      {pad.substr(0, 4000) + "\n" + std::string(8000, '#') + "\n", 2},
  };
  for (const Case& c : cases) {
    try {
      const Script s = Parse(c.text);
      // Reaching this point means the text was read whole, which is right only for rows marked 0.
      EXPECT_EQ(c.line, 0) << "read a line of " << c.text.size() << " bytes";
    } catch (const ScriptError& e) {
      EXPECT_EQ(e.line, c.line) << c.text.size() << " bytes";
      EXPECT_EQ(e.message, "line longer than 4096 bytes");
    }
  }
}

// A script may come through a FIFO: its writer is waited for, and what it writes is read. But
// the wait is no place to be deaf: a quit signal while it says nothing ends the program.
TEST(ScriptReader, AFifoIsWaitedOnAndAQuitEndsTheWait) {
  const TempFolder folder("script-fifo");
  ASSERT_EQ(::mkfifo("s.fifo", 0600), 0);
  ::alarm(30);  // a wait that never ends would hang the test: this ends it
  {
    // The writer comes later, writes and goes.
    std::thread writer([] {
      // The pause gives the reader time to start waiting before a writer opens the FIFO.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      // Opening a FIFO for writing only blocks until a reader has it open, so the two sides meet
      // here even if the reader is late.
      const int fd = ::open("s.fifo", O_WRONLY);
      const std::string text = "at 1 key y\nat 2 end\n";
      EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
      ::close(fd);
    });
    ScriptReader reader("s.fifo");
    int commands = 0;
    while (reader.Next()) ++commands;
    // The key line counts as two, a press and a release, and the end makes three.
    EXPECT_EQ(commands, 3);
    // A std::thread that is still joinable when destroyed ends the whole program, so it is joined
    // before the block closes.
    writer.join();
  }
  {
    // A writer that holds it open and says nothing, and a SIGTERM meanwhile.
    const int held = ::open("s.fifo", O_RDWR);
    // On Linux, opening for reading and writing does not wait for another side. It also keeps a
    // writer present, so the reader sees silence and not the end of the file.
    ASSERT_GE(held, 0);
    // This must be in place before the thread sends SIGTERM, whose default action would end the
    // test process.
    const QuitSignals signals;
    std::thread quit([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      ::kill(::getpid(), SIGTERM);
    });
    try {
      // The wait takes place in the constructor, so the exit is expected from here, before any
      // Next().
      ScriptReader reader("s.fifo");
      ADD_FAILURE() << "read a script from a silent FIFO";
    } catch (const ProgramExit& e) {
      EXPECT_EQ(e.status, 0);
    }
    // The signal may cut the wait short at any moment, but the sending thread must still be joined
    // before its object goes away.
    quit.join();
    ::close(held);
  }
  ::alarm(0);
}

TEST(ScriptReader, ZerosWithoutEndAreRefusedAtOnce) {
  try {
    ScriptReader reader("/dev/zero");
    FAIL() << "read /dev/zero";
  } catch (const ScriptError& e) {
    EXPECT_EQ(e.line, 1);
    EXPECT_EQ(e.message, "line longer than 4096 bytes");
  }
}

TEST(ScriptReader, WhatCannotBeReadSaysWhy) {
  const fs::path dir = ScratchDir("unreadable");
  const struct Case {
    std::string path;
    // A folder can be opened for reading on Linux but not read, so the second row covers a failure
    // in the read and the first one in the open.
    const char* says;
  } cases[] = {
      {(dir / "none.txt").string(), "cannot read the script: No such file or directory"},
      {dir.string(), "cannot read the script: Is a directory"},
  };
  for (const Case& c : cases) {
    try {
      ScriptReader reader(c.path);
      ADD_FAILURE() << c.path;
    } catch (const ScriptError& e) {
      EXPECT_EQ(e.line, 0) << c.path;
      EXPECT_EQ(e.message, c.says) << c.path;
    }
  }
}

// A script with no end, made as it is read: the session plays it, which it could not if the
// script were read whole first.
class EndlessScript : public std::streambuf {
 protected:
  // Called when the stream has used up its characters: it makes two more lines and never reports
  // an end. The keys go from a to z and start again.
  int_type underflow() override {
    line_ = "wait 0.25\nkey " + std::string(1, static_cast<char>('a' + n_++ % 26)) + "\n";
    // The stream reads straight out of line_, so the text has to be a member that stays unchanged
    // until the next call.
    setg(line_.data(), line_.data(), line_.data() + line_.size());
    // The conversion keeps a character from being mistaken for the end-of-file value.
    return traits_type::to_int_type(line_[0]);
  }

 private:
  std::string line_;
  int n_ = 0;
};

TEST(ScriptReader, PlaysAScriptAsItIsRead) {
  // The buffer and the stream are declared before the player, so they outlive the reader it owns,
  // which takes its lines from them.
  EndlessScript endless;
  std::istream in(&endless);
  ScriptPlayer player(std::make_unique<ScriptReader>(in, "endless"));
  auto m = std::make_unique<Machine>();
  uint64_t quarter = 0;
  // A quarter second is 298295.5 cycles and rounds up to 298296. Each wait adds that rounded
  // number, so the expected stamps are multiples of it and not of the exact quarter.
  ASSERT_TRUE(ParseSecondsToCycles("0.25", quarter));
  constexpr int Keys = 20000;  // 5000 emulated seconds
  for (int k = 0; k < Keys; ++k) {
    // The limit lies far beyond each stamp, so the call returns at the next key. It stays below
    // UINT64_MAX, which NextAt gives when no command is left.
    ASSERT_EQ(player.RunUntil(*m, UINT64_MAX - 1), (k + 1) * quarter) << k;
    ASSERT_EQ(m->keyboard.buffer.size(), 1u) << k;
    EXPECT_EQ(m->keyboard.buffer.front().ascii, 'a' + k % 26) << k;
    // The program that would take the keys is not running here, so the buffer is emptied by hand;
    // otherwise the size check would fail at the second key.
    m->keyboard.buffer.clear();
  }
  // RunUntil has moved the machine's clock to the last key, and the next command is already known
  // one wait ahead.
  EXPECT_EQ(player.NextAt(), m->clock.now + quarter);
}

// A clock or date line after a command would come too late for a script read as it plays.
TEST(ScriptReader, ClockAndDateAfterACommandAreRefused) {
  const struct Case {
    const char* text;
    int line;
  } cases[] = {
      {"clock 10:00:00\ndate 02-03-1991\n# fine\nat 1 end\n", 0},
      {"at 1 key y\nclock 10:00:00\n", 2},
      {"wait 1\ndate 02-03-1991\n", 0},  // a bare wait is not a command
      {"key y\n\ndate 02-03-1991\n", 3},
  };
  for (const Case& c : cases) {
    try {
      // Rows marked 0 must get through without an exception; for the others this line is reached
      // only if the late clock or date was accepted.
      Parse(c.text);
      EXPECT_EQ(c.line, 0) << c.text;
    } catch (const ScriptError& e) {
      EXPECT_EQ(e.line, c.line) << c.text;
      EXPECT_NE(e.message.find("belongs before the first command"), std::string::npos) << e.message;
    }
  }
}

TEST(ApplyStart, SetsTheClockAndDate) {
  const Script s = Parse("clock 23:59:58.00\ndate 12-31-1999\n");
  auto m = std::make_unique<Machine>();
  // Only the start values are set and no time passes, so ReadClock gives the start time, without
  // its hundredths.
  ApplyStart(s, *m);
  EXPECT_EQ(m->clock.startHundredths, (23 * 3600 + 59 * 60 + 58) * 100);
  EXPECT_EQ(m->clock.startMonth, 12);
  EXPECT_EQ(m->clock.startDay, 31);
  EXPECT_EQ(m->clock.startYear, 1999);
  EXPECT_EQ(ReadClock(*m), "23:59:58");
  EXPECT_EQ(ReadDate(*m), "12-31-1999");
}

// --- playing ---------------------------------------------------------------------------------

struct Got {
  Key key;
  // The machine's clock when the program took the key, which is what the tests compare with the
  // script's stamp.
  uint64_t at;
};

// A program that only polls the keyboard, as the main loop does, until the script ends it.
struct PollingProgram {
  std::vector<Got> got;
  // The status of -1 stays if Run has not caught an exit, so it cannot be confused with a normal
  // end of status 0.
  ProgramExit end{-1, "did not end"};
  uint64_t endedAt = 0;

  // Polls first and waits after, so keys due at cycle 0 are found only after the first wait has
  // let the host run. The loop has no exit of its own: it stops when a wait or a poll throws
  // ProgramExit.
  void Run(Machine& m) {
    try {
      for (;;) {
        const Key k = PollKey(m);
        // A key of 0/0 means that nothing was waiting, so it is not recorded.
        if (k.ascii != 0 || k.scan != 0) got.push_back({k, m.clock.now});
        IdleForKey(m);
      }
    } catch (const ProgramExit& e) {
      end = e;
      endedAt = m.clock.now;
    }
  }
};

// Connects a script to the machine: when the machine asks its host to let time pass, the player
// carries out the commands due.
struct PlayerHost : Host {
  explicit PlayerHost(Script s) : player(std::move(s)) {}
  uint64_t RunUntil(Machine& m, uint64_t until) override { return player.RunUntil(m, until); }
  ScriptPlayer player;
};

struct Played {
  // Held by pointer, so the machine keeps its address when Played is returned and the test can
  // look at it afterwards.
  std::unique_ptr<Machine> m = std::make_unique<Machine>();
  PollingProgram program;
};

// Parses the text, runs the polling program to its end and hands back the machine with the keys
// taken. ApplyStart is not called, so clock and date lines would have no effect on the machine
// here.
Played Play(const std::string& text) {
  Played p;
  PlayerHost host(Parse(text));
  p.m->host = &host;
  p.program.Run(*p.m);
  // The host is a local that dies on return while the machine lives on, so the pointer to it is
  // cleared.
  p.m->host = nullptr;
  return p;
}

TEST(ScriptPlayer, DeliversKeysAtTheirStamps) {
  const Played p =
      Play("at 0 key a\nat 0.25 key b\nat 1.000000419 key c\nwait 1t\nkey d\nat 2 end\n");
  struct Want {
    char ascii;
    uint64_t at;
  };
  // The stamps show the rounding: 0.25 s is 298295.5 cycles and goes up to 298296, while
  // 1.000000419 s is 1193182.49994 and goes down to 1193182. The tick is added to the rounded
  // stamp.
  constexpr Want want[] = {{'a', 0}, {'b', 298296}, {'c', 1193182}, {'d', 1193182 + 65536}};
  ASSERT_EQ(p.program.got.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(p.program.got[i].key.ascii, want[i].ascii) << i;
    EXPECT_EQ(p.program.got[i].at, want[i].at) << i;
  }
  EXPECT_EQ(p.program.end.status, 0);
  EXPECT_EQ(p.program.endedAt, 2 * Second);
}

TEST(ScriptPlayer, HeldKeyRepeatsUntilReleased) {
  const Played p = Play("at 1 press right\nat 2 release right\nat 3 end\n");
  // Down at 1 s, first repeat 500 ms later, then one every 109466 cycles until the release.
  std::vector<uint64_t> want = {Second};
  // The repeats fall at 1789773, 1899239 and so on up to 2337103. The next would be 2446569, after
  // the release at 2386364, so seven keys are expected with the first press.
  for (uint64_t t = Second + TypematicDelayCycles; t <= 2 * Second; t += TypematicRepeatCycles)
    want.push_back(t);
  ASSERT_EQ(p.program.got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(p.program.got[i].key.scan, 77) << i;
    EXPECT_EQ(p.program.got[i].at, want[i]) << i;
  }
}

TEST(ScriptPlayer, EndsWhenTheScriptRunsOut) {
  struct Case {
    const char* script;
    size_t keys;
    uint64_t endedAt;
  };
  // A script that runs out ends the program as an end line does, with status 0 and no message.
  constexpr Case cases[] = {
      {"", 0, 0},                       // ends at the first wait
      {"at 5 key y\n", 1, 5 * Second},  // the key is taken, the next wait ends it
      {"at 5 end\nat 6 key y\n", 0, 5 * Second},
      {"at 5 key y\nat 5 end\n", 0, 5 * Second},  // same stamp: the end comes first in the poll
  };
  for (const Case& c : cases) {
    const Played p = Play(c.script);
    EXPECT_EQ(p.program.end.status, 0) << c.script;
    EXPECT_TRUE(p.program.end.message.empty()) << c.script;
    EXPECT_EQ(p.program.got.size(), c.keys) << c.script;
    EXPECT_EQ(p.program.endedAt, c.endedAt) << c.script;
  }
}

TEST(ScriptPlayer, RunUntilStopsAtTheEarliestStamp) {
  ScriptPlayer player(Parse("at 1 press a\nat 1 release a\nat 2 key b\n"));
  auto m = std::make_unique<Machine>();
  EXPECT_EQ(player.NextAt(), Second);
  // With nothing due, the call returns the limit it was given.
  EXPECT_EQ(player.RunUntil(*m, Second - 1), Second - 1);  // nothing due yet
  EXPECT_TRUE(m->keyboard.buffer.empty());
  EXPECT_EQ(player.RunUntil(*m, 10 * Second), Second);  // both commands of 1 s, not the 2 s one
  // The press and release share a stamp, so one call handles both: the key is in the buffer but no
  // longer held, and will not repeat.
  EXPECT_EQ(m->keyboard.buffer.size(), 1u);
  EXPECT_FALSE(m->keyboard.held);
  EXPECT_EQ(player.NextAt(), 2 * Second);
  // A stamp the clock has already passed happens now.
  m->clock.now = 3 * Second;
  // The stamp of 2 s has passed, so its command is carried out at the present 3 s; the clock is
  // not turned back.
  EXPECT_EQ(player.RunUntil(*m, 4 * Second), 3 * Second);
  EXPECT_EQ(m->keyboard.buffer.size(), 2u);
  // UINT64_MAX means that no command is left, and asking for more time then ends the program.
  EXPECT_EQ(player.NextAt(), UINT64_MAX);
  EXPECT_THROW(player.RunUntil(*m, 5 * Second), ProgramExit);
}

TEST(ScriptPlayer, DumpWritesStateAndClock) {
  const fs::path dir = ScratchDir("dump");
  const std::string path = (dir / "state.txt").string();
  auto m = std::make_unique<Machine>();
  Script script =
      Parse("clock 10:00:00.00\nat 90.5 dump " + path + "\nat 91 dump " + path + ".2\n");
  // The start is applied while the script is still whole, because the next statement moves it into
  // the player.
  ApplyStart(script, *m);
  ScriptPlayer player(std::move(script));
  {
    Game game(*m);
    game.Score = 1500;
    game.Level = 1;
    // Makes this game the one a dump describes for as long as the object lives; the second dump
    // comes after the block and so holds no game lines.
    const RunningGame running(game);
    player.RunUntil(*m, 90 * Second + Second / 2);
    // The game's name=value lines, the platform's, then the board last.
    const std::string state = DumpState(game);
    // The platform's lines are expected between the game's values and the board, so the game's own
    // dump is split there to build the expected text.
    const size_t board = state.find("board\n");
    ASSERT_NE(board, std::string::npos);
    // 90.5 s after 10:00:00 the clock shows 10:01:30, with the half second dropped, and 90.5 *
    // 1193182 = 107982971 cycles.
    EXPECT_EQ(ReadBytes(path),
              state.substr(0, board) + "Clock=10:01:30\nCycle=107982971\n" + state.substr(board));
    EXPECT_TRUE(state.starts_with("Score=1500\nLevel=1\n"));
  }
  // No game runs on the machine any more: only what the platform knows.
  player.RunUntil(*m, 100 * Second);
  EXPECT_EQ(ReadBytes(path + ".2"), "Clock=10:01:31\nCycle=108579562\n");
}

TEST(ScriptPlayer, UnwritableFileEndsTheProgramWithItsLine) {
  struct Case {
    const char* command;
  };
  constexpr Case cases[] = {{"shot"}, {"dump"}};
  for (const Case& c : cases) {
    Script script = Parse(std::string("\nat 1 ") + c.command + " /nonexistent/dir/x\n");
    script.name = "s.txt";
    ScriptPlayer player(std::move(script));
    auto m = std::make_unique<Machine>();
    try {
      player.RunUntil(*m, 2 * Second);
      ADD_FAILURE() << c.command << ": no error";
    } catch (const ProgramExit& e) {
      EXPECT_NE(e.status, 0) << c.command;
      EXPECT_EQ(e.message, "s.txt:2: cannot write /nonexistent/dir/x: No such file or directory")
          << c.command;
    }
  }
}

// Someone else's session: its keys play, its shots and dumps are passed over, said once.
TEST(ScriptPlayer, IgnoredOutputsWriteNothing) {
  const fs::path dir = ScratchDir("ignored");
  WriteBytes(dir / "notes.txt", "the user's notes");
  Script script = Parse("at 1 dump " + (dir / "notes.txt").string() + "\nat 1 shot " +
                        (dir / "new.png").string() + "\nat 2 key y\nat 3 dump " +
                        (dir / "x.txt").string() + "\n");
  ScriptPlayer player(std::move(script), ScriptOutputs::Ignored());
  auto m = std::make_unique<Machine>();
  // The capture covers the three calls, and its text is fetched before the checks, so that it
  // holds what the player printed and nothing else.
  testing::internal::CaptureStderr();
  // Commands that write nothing still stop the run at their stamps, so the session keeps its
  // timing. The dump and the shot at 1 s are both passed over in this first call.
  EXPECT_EQ(player.RunUntil(*m, 10 * Second), Second);
  EXPECT_EQ(player.RunUntil(*m, 10 * Second), 2 * Second);
  EXPECT_EQ(player.RunUntil(*m, 10 * Second), 3 * Second);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(m->keyboard.buffer.size(), 1u);
  EXPECT_EQ(ReadBytes(dir / "notes.txt"), "the user's notes");
  EXPECT_FALSE(fs::exists(dir / "new.png"));
  EXPECT_FALSE(fs::exists(dir / "x.txt"));
  // Three outputs were passed over, yet the message appears once.
  EXPECT_EQ(err,
            "delvorix: a replay writes none of its shots and dumps (--replay-outputs DIR lets "
            "it)\n");
}

// Into a folder of their own: plain names only, and never over a file that is there.
TEST(ScriptPlayer, FolderOutputsTakePlainNamesAndKeepWhatIsThere) {
  const fs::path dir = ScratchDir("folder");
  WriteBytes(dir / "old.txt", "kept");
  const struct Case {
    std::string line;
    int status;        // of the program's end; 0: written
    std::string says;  // the end's message after "line 2: "
  } cases[] = {
      {"dump state.txt", 0, ""},
      {"shot board-1_A.png", 0, ""},
      {"dump old.txt", 1, "will not write over " + (dir / "old.txt").string() + ": File exists"},
      {"dump ../escape.txt", 2, "only a plain file name can be written ('../escape.txt')"},
      {"dump /tmp/abs.txt", 2, "only a plain file name can be written ('/tmp/abs.txt')"},
      {"shot .hidden.png", 2, "only a plain file name can be written ('.hidden.png')"},
      {"dump sub/x.txt", 2, "only a plain file name can be written ('sub/x.txt')"},
  };
  for (const Case& c : cases) {
    ScriptPlayer player(Parse("at 0 key y\nat 1 " + c.line + "\n"),
                        ScriptOutputs::Folder(dir.string() + "/", false));
    auto m = std::make_unique<Machine>();
    try {
      // The first call stops at the key at 0 s, so a second is needed to reach the output at 1 s.
      player.RunUntil(*m, 10 * Second);
      player.RunUntil(*m, 10 * Second);
      EXPECT_EQ(c.status, 0) << c.line;
    } catch (const ProgramExit& e) {
      EXPECT_EQ(e.status, c.status) << c.line;
      EXPECT_EQ(e.message, "line 2: " + c.says) << c.line;
    }
  }
  EXPECT_EQ(ReadBytes(dir / "old.txt"), "kept");
  // The dump was made at its own stamp, 1 s, although the limit given was 10 s.
  EXPECT_NE(ReadBytes(dir / "state.txt").find("Cycle=1193182"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir / "board-1_A.png"));
  EXPECT_FALSE(fs::exists(dir.parent_path() / "escape.txt"));
  EXPECT_FALSE(fs::exists("/tmp/abs.txt"));
}

// --- screenshots -----------------------------------------------------------------------------

// Graphics mode, page main shown, a white row 10 and a red pixel at (5, 100).
std::unique_ptr<Machine> TestScreen() {
  auto m = std::make_unique<Machine>();
  m->display.graphicsMode = true;
  for (int x = 0; x < ScreenWidth; ++x) SetPixel(m->display, PageMain, x, 10, 15);
  SetPixel(m->display, PageMain, 5, 100, 4);
  // The last pixel of the last row catches a picture that is cut off or shifted at its far edge.
  SetPixel(m->display, PageMain, 639, 199, 14);
  SetPixel(m->display, PageAux, 0, 0, 9);  // not shown
  return m;
}

TEST(WriteScreenPng, PlainIsTheShownPageInEgaColours) {
  const fs::path dir = ScratchDir("plain");
  const auto m = TestScreen();
  ASSERT_TRUE(WriteScreenPng((dir / "a.png").string(), *m, false));
  const Picture pic = ReadPng((dir / "a.png").string());
  ASSERT_EQ(pic.width, 640);
  ASSERT_EQ(pic.height, 200);
  struct Case {
    int x, y;
    uint32_t rgb;
  };
  // Rows 9 and 11 must stay black beside the white row 10, and (0, 0) is black although the other
  // page has a pixel there.
  constexpr Case cases[] = {{0, 0, 0x000000},   {0, 10, 0xFFFFFF},   {639, 10, 0xFFFFFF},
                            {0, 9, 0x000000},   {0, 11, 0x000000},   {5, 100, 0xAA0000},
                            {4, 100, 0x000000}, {639, 199, 0xFFFF55}};
  for (const Case& c : cases) EXPECT_EQ(pic.At(c.x, c.y), c.rgb) << c.x << "," << c.y;
}

TEST(WriteScreenPng, AspectScalesTo1280By960WithCrispEdges) {
  const fs::path dir = ScratchDir("aspect");
  const auto m = TestScreen();
  ASSERT_TRUE(WriteScreenPng((dir / "a.png").string(), *m, true));
  const Picture pic = ReadPng((dir / "a.png").string());
  ASSERT_EQ(pic.width, 1280);
  ASSERT_EQ(pic.height, 960);
  // Screen row 10 covers output rows 48 to 52.8: rows 48..51 are all white, row 52 is
  // 0.8 white and 0.2 of black row 11; row 47 is all row 9. Row 100 starts at output row 480.
  struct Case {
    int x, y;
    uint32_t rgb;
  };
  // A blended row scales each channel by its share: 0.8 of 255 is 204 (CC) and 0.8 of 170 is 136
  // (88). Across, the factor is exactly 2, so the red pixel at column 5 fills columns 10 and 11
  // with no blend.
  constexpr Case cases[] = {
      {0, 47, 0x000000},     {0, 48, 0xFFFFFF},     {1279, 51, 0xFFFFFF},
      {0, 52, 0xCCCCCC},     {0, 53, 0x000000},     {10, 480, 0xAA0000},
      {11, 480, 0xAA0000},   {9, 480, 0x000000},    {12, 480, 0x000000},
      {10, 479, 0x000000},   {10, 483, 0xAA0000},   {10, 484, 0x880000},
      {1279, 959, 0xFFFF55}, {1278, 956, 0xFFFF55}, {1277, 959, 0x000000},
      {1279, 955, 0xCCCC44},  // 0.2 of black row 198, 0.8 of row 199
  };
  for (const Case& c : cases) EXPECT_EQ(pic.At(c.x, c.y), c.rgb) << c.x << "," << c.y;
}

TEST(WriteScreenPng, UnwritablePathIsFalse) {
  const auto m = TestScreen();
  // The failure comes back as false and not as an exception, at both sizes.
  EXPECT_FALSE(WriteScreenPng("/nonexistent/dir/a.png", *m, false));
  EXPECT_FALSE(WriteScreenPng("/nonexistent/dir/a.png", *m, true));
}

TEST(ScriptPlayer, ShotsWriteWhatIsShownAtTheirStamp) {
  const fs::path dir = ScratchDir("shot");
  auto m = TestScreen();
  ScriptPlayer player(Parse("at 1 shot " + (dir / "a.png").string() + "\nat 2 shot " +
                            (dir / "b.png").string() + " 4:3\n"));
  player.RunUntil(*m, 1 * Second);
  // The first shot must show the black pixel from before this and the second the green one, so
  // each is taken when its stamp is reached and not when the script is parsed.
  SetPixel(m->display, PageMain, 0, 0, 2);  // drawn between the two shots
  player.RunUntil(*m, 3 * Second);
  const Picture a = ReadPng((dir / "a.png").string());
  const Picture b = ReadPng((dir / "b.png").string());
  ASSERT_EQ(a.width, 640);
  ASSERT_EQ(b.width, 1280);
  EXPECT_EQ(a.At(0, 0), 0x000000u);
  EXPECT_EQ(b.At(0, 0), 0x00AA00u);
}

// --- recording -------------------------------------------------------------------------------

TEST(ScriptRecorder, RoundTripKeepsEveryStampAndKey) {
  const fs::path dir = ScratchDir("record");
  const std::string path = (dir / "session.txt").string();
  auto m = std::make_unique<Machine>();
  // The clock is set before the recorder is made, as the recorder takes the start time and date
  // from the machine.
  m->clock.startHundredths = (7 * 3600 + 8 * 60 + 9) * 100 + 5;
  m->clock.startMonth = 3;
  m->clock.startDay = 4;
  m->clock.startYear = 2001;

  std::mt19937_64 rng(99);
  struct Event {
    uint64_t at;
    bool press;
    Key key;
  };
  std::vector<Event> events;
  uint64_t at = 0;
  // Named keys, characters, the comment sign and raw pairs, at random stamps up to a day.
  const std::vector<Key> special = {ArrowUp, {13, 28}, {'#', 4}, {'y', 21}, {0, 0}, {255, 255}};
  for (int i = 0; i < 2000; ++i) {
    // One gap in fifty can be as long as 2160 s and the others stay below 3 s. A gap may be 0, so
    // events with equal stamps are covered as well.
    at += rng() % (i % 50 == 0 ? 24 * 3600 * Second / 40 : 3 * Second);
    // The first events use the special keys and the rest random bytes, as the casts keep the low
    // eight bits of each number.
    Key key = i < static_cast<int>(special.size())
                  ? special[i]
                  : Key{static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng())};
    events.push_back({at, (i % 2) == 0, key});
  }
  {
    // The recorder lives in its own block, so it is gone before the file is loaded.
    ScriptRecorder recorder(path, *m);
    for (const Event& e : events) {
      if (e.press)
        recorder.Press(e.at, e.key);
      else
        recorder.Release(e.at, e.key);
    }
    recorder.End(at + 1);
  }
  const Script s = LoadScript(path);
  EXPECT_EQ(s.startHundredths, m->clock.startHundredths);
  EXPECT_EQ(s.month, 3);
  EXPECT_EQ(s.day, 4);
  EXPECT_EQ(s.year, 2001);
  ASSERT_EQ(s.commands.size(), events.size() + 1);
  for (size_t i = 0; i < events.size(); ++i) {
    const ScriptCommand& c = s.commands[i];
    // Nine decimals are enough for an exact return, since a cycle lasts about 838 ns and a written
    // time is off by less than one.
    ASSERT_EQ(c.at, events[i].at) << i;
    ASSERT_EQ(c.op, events[i].press ? ScriptOp::Press : ScriptOp::Release) << i;
    ASSERT_EQ(c.key, events[i].key)
        << i << ": " << int(events[i].key.ascii) << "/" << int(events[i].key.scan);
  }
  EXPECT_EQ(s.commands.back().op, ScriptOp::End);
  EXPECT_EQ(s.commands.back().at, at + 1);
}

TEST(ScriptRecorder, WritesPlainLines) {
  const fs::path dir = ScratchDir("plainrecord");
  const std::string path = (dir / "s.txt").string();
  auto m = std::make_unique<Machine>();
  {
    ScriptRecorder recorder(path, *m);
    recorder.Press(5071024, ArrowRight);
    recorder.Release(5250001, ArrowRight);
    // Cycle 131072 is before the last release at 5250001, so the end is written with the time of
    // that release.
    recorder.End(2 * 65536);  // stamps never run back in the file
  }
  // The stamps carry the rest left by rounding to cycles: 5071024 is half a cycle past 4.25 s,
  // which is 419 ns, and 5250001 is 0.2 of a cycle past 4.4 s, or 168 ns.
  EXPECT_EQ(ReadBytes(path),
            "# a recorded session\n"
            "clock 12:00:00.00\n"
            "date 01-01-1991\n"
            "at 4.250000419 press right\n"
            "at 4.400000168 release right\n"
            "at 4.400000168 end\n");
}

TEST(ScriptRecorder, UnwritableFileThrowsWithTheFileAndWhy) {
  const struct Case {
    const char* path;
    const char* says;
  } cases[] = {
      {"/nonexistent/dir/s.txt", "cannot write /nonexistent/dir/s.txt: No such file or directory"},
      {"/dev/full", "cannot write /dev/full: No space left on device"},
  };
  auto m = std::make_unique<Machine>();
  for (const Case& c : cases) {
    try {
      ScriptRecorder recorder(c.path, *m);
      ADD_FAILURE() << c.path;
    } catch (const ScriptError& e) {
      EXPECT_EQ(e.line, 0) << c.path;
      EXPECT_EQ(e.message, c.says) << c.path;
    }
  }
}

// Records onto a disk that fills after 1 KB, says whether all was well at the start and what
// the recorder says at the end, and ends.
[[noreturn]] void RecordOntoAFillingDisk(const std::string& path) {
  // Past the limit a write fails with EFBIG instead of ending the process.
  signal(SIGXFSZ, SIG_IGN);
  // No file written by this process may grow past 1024 bytes from here on.
  const rlimit small{1024, 1024};
  setrlimit(RLIMIT_FSIZE, &small);
  auto m = std::make_unique<Machine>();
  ScriptRecorder recorder(path, *m);
  // The opening lines fit under the limit, so there is no error yet and this prints as 1.
  const bool before = recorder.error().empty();
  // Each line takes at least 24 bytes, so 100 of them pass 1024 bytes long before the loop ends.
  // Press does not throw when that happens; the failure waits in error().
  for (int i = 0; i < 100; ++i) recorder.Press(static_cast<uint64_t>(i) * Second, ArrowUp);
  // The parent test matches this line of the standard error output against its pattern.
  std::fprintf(stderr, "%d [%s]\n", before, recorder.error().c_str());
  std::exit(0);
}

// A disk that fills during the session: the recorder keeps the failure, with the file and why.
TEST(ScriptRecorder, AWriteThatFailsLaterIsKept) {
  const fs::path dir = ScratchDir("fills");
  // The recording runs in a child process, so the file size limit and the ignored signal do not
  // reach the other tests.
  EXPECT_EXIT(RecordOntoAFillingDisk((dir / "s.txt").string()), testing::ExitedWithCode(0),
              "1 \\[cannot write .*s.txt: File too large\\]");
}

}  // namespace
