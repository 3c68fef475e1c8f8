// The manual page and --help describe the same program: an option in the one is in the other,
// and the page renders without a complaint from man.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "run_command.h"
#include "temp_folder.h"

namespace {

const std::filesystem::path Page = std::filesystem::path(DELVORIX_SOURCE_DIR) / "docs/delvorix.6";

std::set<std::string> Matches(const std::string& text, const std::regex& pattern) {
  std::set<std::string> found;
  for (std::sregex_iterator i(text.begin(), text.end(), pattern), end; i != end; ++i) {
    // A dash within a name is \- in the page's source too.
    std::string name = (*i)[1].str();
    std::erase(name, '\\');
    found.insert("--" + name);
  }
  return found;
}

// Every option --help names, anywhere in its text.
std::set<std::string> HelpOptions(const std::string& help) {
  return Matches(help, std::regex(R"((?:^|[^a-z-])--([a-z][a-z0-9-]*))"));
}

// In the page's source a dash is written \-.
std::set<std::string> PageMentions(const std::string& page) {
  return Matches(page, std::regex(R"(\\-\\-([a-z](?:[a-z0-9]|\\-)*))"));
}

// The options that have an entry of their own in the OPTIONS section: a .TP and then the name.
std::set<std::string> PageEntries(const std::string& page) {
  const size_t from = page.find("\n.SH OPTIONS\n");
  if (from == std::string::npos) return {};
  const size_t to = page.find("\n.SH ", from + 1);
  const std::string section = page.substr(from, to - from);
  return Matches(section, std::regex(R"(\n\.TP\n\.BI? \\-\\-([a-z](?:[a-z0-9]|\\-)*))"));
}

std::string Listed(const std::set<std::string>& options) {
  std::string s;
  for (const std::string& o : options) s += " " + o;
  return s;
}

TEST(Manual, HelpAndThePageNameTheSameOptions) {
  const Ran help = RunCommand(ShellQuoted(DELVORIX_BINARY) + " --help");
  ASSERT_EQ(help.status, 0);
  const std::string page = ReadBytes(Page);
  ASSERT_FALSE(page.empty()) << Page;
  const std::set<std::string> inHelp = HelpOptions(help.out), entries = PageEntries(page);
  ASSERT_GT(inHelp.size(), 5u) << help.out;
  EXPECT_EQ(entries, inHelp) << "the page's entries:" << Listed(entries)
                             << "\n--help:" << Listed(inHelp);
  // An option the page mentions elsewhere (an example, the synopsis) must exist too.
  for (const std::string& o : PageMentions(page))
    EXPECT_TRUE(inHelp.count(o)) << o << " is in the page but not in --help";
}

TEST(Manual, HasTheSectionsAPlayerLooksFor) {
  const std::string page = ReadBytes(Page);
  EXPECT_EQ(page.rfind(".TH DELVORIX 6 ", 0), 0u) << "a page of section 6, games";
  for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "KEYS", "FILES",
                              "ENVIRONMENT", "EXIT STATUS"})
    EXPECT_NE(page.find(std::string("\n.SH ") + section + "\n"), std::string::npos) << section;
  for (const char* named :
       {"DELVORIX.SCR", "window.conf", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "SDL_VIDEODRIVER",
        "DELVORIX_LATENCY_LOG", "DELVORIX_TONE_LOG", "F12", "F11", "F10"})
    EXPECT_NE(page.find(named), std::string::npos) << named;
}

const std::filesystem::path ScriptPage =
    std::filesystem::path(DELVORIX_SOURCE_DIR) / "docs/delvorix-script.5";

TEST(Manual, RendersWithoutWarnings) {
  if (RunCommand("command -v man >/dev/null").status != 0) GTEST_SKIP() << "man is not installed";
  for (const auto& page : {Page, ScriptPage}) {
    // man's own warnings (groff's -w) go to stderr; the page itself to /dev/null.
    const Ran r = RunCommand("MANWIDTH=80 man --warnings -l " + ShellQuoted(page.string()) +
                             " 2>&1 >/dev/null");
    EXPECT_EQ(r.status, 0) << page;
    EXPECT_EQ(r.out, "") << page;
  }
}

TEST(ScriptManual, HasTheSectionsOfAFileFormat) {
  const std::string page = ReadBytes(ScriptPage);
  EXPECT_EQ(page.rfind(".TH DELVORIX\\-SCRIPT 5 ", 0), 0u) << "a page of section 5, file formats";
  for (const char* section :
       {"NAME", "DESCRIPTION", "TIME", "COMMANDS", "KEYS", "DUMPS", "EXAMPLE", "SEE ALSO"})
    EXPECT_NE(page.find(std::string("\n.SH ") + section + "\n"), std::string::npos) << section;
  // Every command the language has.
  for (const char* command :
       {"at", "wait", "press", "release", "key", "shot", "dump", "end", "clock", "date"})
    EXPECT_TRUE(std::regex_search(page, std::regex(std::string("\n\\.BI? ") + command + "[ \n]")))
        << command;
}

// The page's example is a script the game plays, to its shot and its dump.
TEST(ScriptManual, TheExamplePlays) {
  const std::string page = ReadBytes(ScriptPage);
  const size_t from = page.find("\n.EX\n"), to = page.find("\n.EE\n");
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  const TempFolder folder("script-example");
  WriteBytes(folder.path() / "example.txt", page.substr(from + 5, to + 1 - (from + 5)));
  const Ran r = RunCommand("cd " + ShellQuoted(folder.path().string()) + " && " +
                           ShellQuoted(DELVORIX_BINARY) + " --pictures " +
                           ShellQuoted(DELVORIX_BUILD_DIR) + " --headless example.txt 2>&1");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(ReadBytes(folder.path() / "steps.txt").find("\nboard\n"), std::string::npos) << r.out;
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "steps.png")) << r.out;
}

}  // namespace
