// The Debian package as cpack makes it: what it holds, what it depends on, that lintian finds
// no error in it, and that the program unpacked from it plays.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>
#include <string>

#include "run_command.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The name cpack is expected to give the file, put together from string literals, so
// DELVORIX_VERSION has to be a quoted one. On another architecture than amd64 the name would
// differ and SetUp would fail each test.
const std::string Deb = "delvorix_" DELVORIX_VERSION "_amd64.deb";

// One package for all the tests of this program: cpack takes a while.
class Package : public ::testing::Test {
 protected:
  // Runs once, before the first test. Without dpkg-deb it leaves work_ null, which SetUp takes as
  // the sign to skip. A failed cpack is only recorded in made_ here, and SetUp reports it.
  static void SetUpTestSuite() {
    if (RunCommand("command -v dpkg-deb >/dev/null").status != 0) return;
    work_ = new TempFolder("package");
    // -B sends the package to the temporary folder instead of the build folder, and 2>&1 puts
    // cpack's errors into made_.out for the failure messages.
    made_ = RunCommand(ShellQuoted(DELVORIX_CPACK) + " -G DEB --config " +
                       ShellQuoted(std::string(DELVORIX_BUILD_DIR) + "/CPackConfig.cmake") +
                       " -B " + ShellQuoted(work_->path().string()) + " 2>&1");
  }
  static void TearDownTestSuite() {
    // Deleting null does nothing, so this also holds when the tests were skipped.
    delete work_;
    work_ = nullptr;
  }
  // A skip or a failed assertion here keeps the test's body from running, so the bodies can use
  // work_ and deb() without checking them.
  void SetUp() override {
    if (!work_) GTEST_SKIP() << "dpkg-deb is not installed";
    ASSERT_EQ(made_.status, 0) << made_.out;
    ASSERT_TRUE(fs::exists(deb())) << made_.out;
  }
  static fs::path deb() { return work_->path() / Deb; }
  // Runs dpkg-deb on the package and returns its output. The arguments reach the shell unquoted,
  // so they may hold several words. As it returns a value it can't use ASSERT: after a failure the
  // caller goes on with the error text.
  static std::string Dpkg(const std::string& args) {
    const Ran r = RunCommand("dpkg-deb " + args + " " + ShellQuoted(deb().string()) + " 2>&1");
    EXPECT_EQ(r.status, 0) << args << ": " << r.out;
    return r.out;
  }

  // Static because GoogleTest makes a new fixture object for each test, while the package is made
  // once. Files that one test leaves in this folder are still there for the next.
  static TempFolder* work_;
  static Ran made_;
};

TempFolder* Package::work_ = nullptr;
Ran Package::made_;

TEST_F(Package, NamesItselfAndDependsOnDebiansSdlAndLibpng) {
  const struct Field {
    const char* name;
    const char* has;
  } fields[] = {
      {"Package", "delvorix"},
      {"Version", DELVORIX_VERSION},
      {"Architecture", "amd64"},
      {"Section", "games"},
      {"Depends", "libsdl2-2.0-0 (>= "},
      {"Depends", "libpng16-16 (>= "},
      {"Depends", "libc6 (>= "},
      {"Depends", "libstdc++6 (>= "},
      {"Maintainer", "@"},
      {"Description", "arcade puzzle game"},
  };
  // The newline in front lets the first field be found in the same way as the others, by a search
  // for a newline, the name and a colon.
  const std::string control = "\n" + Dpkg("--field");
  for (const Field& f : fields) {
    const std::string line = std::string("\n") + f.name + ": ";
    const size_t at = control.find(line);
    ASSERT_NE(at, std::string::npos) << f.name << " in" << control;
    const size_t from = at + line.size();
    // Looks only at the field's own line: in "Section: games" the ten characters of "\nSection: "
    // are passed over and "games" is left. Continuation lines, such as a long description, don't
    // count. If no newline follows, substr stops at the end of the text.
    EXPECT_NE(control.substr(from, control.find('\n', from) - from).find(f.has), std::string::npos)
        << f.name << " should have " << f.has << ":" << control;
  }
}

TEST_F(Package, HoldsTheGameItsPicturesEntryIconsMetadataManualAndCopyright) {
  const std::string contents = Dpkg("--contents");
  const char* files[] = {
      "./usr/games/delvorix",  // Debian's place for games
      "./usr/libexec/delvorix/delvorix",
      "./usr/share/delvorix/DELVORIX.OVL",
      "./usr/share/delvorix/DELVORIX.OV1",
      "./usr/share/applications/delvorix.desktop",
      "./usr/share/icons/hicolor/32x32/apps/delvorix.png",
      "./usr/share/icons/hicolor/64x64/apps/delvorix.png",
      "./usr/share/metainfo/io.github.delvorix.delvorix.metainfo.xml",
      "./usr/share/man/man6/delvorix.6.gz",
      "./usr/share/man/man5/delvorix-script.5.gz",
      "./usr/share/doc/delvorix/copyright",
      "./usr/share/doc/delvorix/changelog.gz",
  };
  // The space before and the newline after make the whole path match, not a part of a longer one.
  // A symbolic link would not match, as its line goes on with its target.
  for (const char* file : files)
    EXPECT_NE(contents.find(std::string(" ") + file + "\n"), std::string::npos) << file << " in\n"
                                                                                << contents;
  // Everything belongs to root, as a package's files do.
  std::istringstream lines(contents);
  // Each line starts with the mode and owner/group. The rest is read with getline because dates
  // and paths have spaces in them.
  for (std::string mode, owner, rest; lines >> mode >> owner && std::getline(lines, rest);)
    EXPECT_EQ(owner, "root/root") << mode << " " << owner << rest;
}

TEST_F(Package, LintianFindsNoErrorAndNothingAboutTheLicenceOrTheHardening) {
  if (RunCommand("command -v lintian >/dev/null").status != 0)
    GTEST_SKIP() << "lintian is not installed (tools/setup.sh installs it for ./test)";
  // Its informational and pedantic tags too: the hardening's and the copyright file's are there.
  const Ran r = RunCommand("lintian --info --pedantic --tag-display-limit 0 " +
                           ShellQuoted(deb().string()) + " 2>&1");
  // Lintian starts a tag's line with its severity, E for an error and W for a warning. Warnings
  // fail the test too.
  EXPECT_EQ(r.out.find("E: "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("W: "), std::string::npos) << r.out;
  // These words may not appear under any severity, informational and pedantic tags included.
  // "licen" covers both spellings, licence and license.
  for (const char* about : {"copyright", "licen", "hardening", "unstripped", "unneeded-section"})
    EXPECT_EQ(r.out.find(about), std::string::npos) << about << " in\n" << r.out;
  EXPECT_EQ(r.status, 0) << r.out;
}

// The licence is the same everywhere it is said: GPL-2.0-or-later.
TEST_F(Package, LicenceCopyrightAndAppStreamAgree) {
  // The tests share work_, so each one that unpacks the package uses a folder name of its own.
  const fs::path root = work_->path() / "licence";
  // -x only extracts the files: nothing is installed and the package's scripts don't run.
  const Ran unpacked = RunCommand("dpkg-deb -x " + ShellQuoted(deb().string()) + " " +
                                  ShellQuoted(root.string()) + " 2>&1");
  ASSERT_EQ(unpacked.status, 0) << unpacked.out;
  const std::string licence = ReadBytes(fs::path(DELVORIX_SOURCE_DIR) / "LICENSE");
  EXPECT_NE(licence.find("GNU GENERAL PUBLIC LICENSE\n                       Version 2, June 1991"),
            std::string::npos);
  if (fs::exists("/usr/share/common-licenses/GPL-2")) {
    EXPECT_EQ(licence, ReadBytes("/usr/share/common-licenses/GPL-2")) << "Debian's own copy";
  }
  // DEP-5: every file under GPL-2+, and that licence's paragraph pointing at Debian's copy.
  const std::string copyright = ReadBytes(root / "usr/share/doc/delvorix/copyright");
  // rfind with position 0 can match only at the very start, so this asks whether the file begins
  // with the Format line.
  EXPECT_EQ(copyright.rfind(
                "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0),
            0u);
  std::smatch files;
  // Finds the paragraph for all files, passes over its other fields and captures the rest of the
  // License line. Only one-line fields can stand between: a continuation line starts with a space
  // and would break the match.
  ASSERT_TRUE(std::regex_search(copyright, files,
                                std::regex("\nFiles: \\*\n(?:[A-Za-z-]+: .*\n)*?License: (.*)\n")))
      << copyright;
  EXPECT_EQ(files[1], "GPL-2+");
  // The blank line before it tells the licence's own paragraph from the License field within the
  // Files paragraph.
  EXPECT_NE(copyright.find("\n\nLicense: GPL-2+\n"), std::string::npos) << copyright;
  EXPECT_NE(
      copyright.find("either version 2 of the License, or\n (at your option) any later version."),
      std::string::npos);
  EXPECT_NE(copyright.find("/usr/share/common-licenses/GPL-2"), std::string::npos);
  EXPECT_EQ(copyright.find("rights are reserved"), std::string::npos);
  const fs::path metainfo = root / "usr/share/metainfo/io.github.delvorix.delvorix.metainfo.xml";
  const std::string appstream = ReadBytes(metainfo);
  EXPECT_NE(appstream.find("<project_license>GPL-2.0-or-later</project_license>"),
            std::string::npos)
      << appstream;
  EXPECT_NE(appstream.find("<metadata_license>FSFAP</metadata_license>"), std::string::npos);
  EXPECT_NE(appstream.find("<release version=\"" DELVORIX_VERSION "\" date=\""), std::string::npos)
      << appstream;
  // Skipping only now keeps the text checks above in force on a machine without appstreamcli.
  if (RunCommand("command -v appstreamcli >/dev/null").status != 0) {
    GTEST_SKIP() << "appstreamcli is not installed (tools/setup.sh installs it for ./test)";
  }
  const Ran valid = RunCommand("appstreamcli validate --pedantic --no-net --no-color " +
                               ShellQuoted(metainfo.string()) + " 2>&1");
  EXPECT_EQ(valid.status, 0) << valid.out;
  // Its only words are its verdict (and, as root, its note about that).
  std::istringstream lines(valid.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("running with root privileges") != std::string::npos) continue;
    EXPECT_NE(line.find("Validation was successful"), std::string::npos) << valid.out;
  }
}

// What the manual pages point at is in the package, and so is the example script.
TEST_F(Package, TheManualPagesSeeAlsoOnlyWhatItShips) {
  const std::string contents = Dpkg("--contents");
  EXPECT_NE(contents.find(" ./usr/share/doc/delvorix/examples/first-steps.txt\n"),
            std::string::npos);
  for (const char* page : {"delvorix.6", "delvorix-script.5"}) {
    const std::string text = ReadBytes(fs::path(DELVORIX_SOURCE_DIR) / "docs" / page);
    const size_t from = text.find("\n.SH SEE ALSO\n");
    ASSERT_NE(from, std::string::npos) << page;
    // Runs to the end of the page, so a section added after SEE ALSO would be checked as well.
    const std::string seeAlso = text.substr(from);
    int named = 0;
    // Takes a reference such as ".BR delvorix\-script (5)" apart into name and section. With the
    // backslash removed it becomes ./usr/share/man/man5/delvorix-script.5.gz.
    const std::regex reference(R"(\.BR ([a-z\\-]+) \(([0-9])\))");
    for (std::sregex_iterator i(seeAlso.begin(), seeAlso.end(), reference), end; i != end; ++i) {
      std::string name = (*i)[1].str();
      std::erase(name, '\\');
      const std::string file =
          "./usr/share/man/man" + (*i)[2].str() + "/" + name + "." + (*i)[2].str() + ".gz";
      EXPECT_NE(contents.find(" " + file + "\n"), std::string::npos) << page << ": " << file;
      ++named;
    }
    // Without this, a page whose references no longer fit the pattern would pass with nothing
    // checked.
    EXPECT_GT(named, 0) << page;
    // Nothing else: no file of the source, which the package does not hold.
    for (const char* unshipped : {"README", "docs/", ".md"})
      EXPECT_EQ(seeAlso.find(unshipped), std::string::npos) << page << ": " << unshipped;
  }
}

// The shipped example plays as it is, to its shot and its dump.
TEST_F(Package, TheExampleScriptPlays) {
  const fs::path root = work_->path() / "example";
  const Ran unpacked = RunCommand("dpkg-deb -x " + ShellQuoted(deb().string()) + " " +
                                  ShellQuoted(root.string()) + " 2>&1");
  ASSERT_EQ(unpacked.status, 0) << unpacked.out;
  const fs::path here = work_->path() / "example-run";
  fs::create_directories(here);
  // The example's outputs are looked for in the folder it is started from, hence the cd. env -i
  // clears the environment except for PATH and HOME, so the tester's own settings can't help or
  // disturb the run.
  const Ran r = RunCommand(
      "cd " + ShellQuoted(here.string()) +
      " && env -i PATH=/usr/bin:/bin HOME=" + ShellQuoted(here.string()) + " " +
      ShellQuoted((root / "usr/games/delvorix").string()) + " --headless " +
      ShellQuoted((root / "usr/share/doc/delvorix/examples/first-steps.txt").string()) + " 2>&1");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(ReadBytes(here / "first-steps.txt").find("\nboard\n"), std::string::npos) << r.out;
  EXPECT_TRUE(fs::exists(here / "first-steps.png")) << r.out;
}

// A headless session keeps to the folder it was started in: it plays with the package's
// pictures and leaves the player's game folder as it was.
TEST_F(Package, TheUnpackedGamePlaysHeadlessAndLeavesThePlayersGameFolderAlone) {
  const fs::path root = work_->path() / "root", home = work_->path() / "home";
  const Ran unpacked = RunCommand("dpkg-deb -x " + ShellQuoted(deb().string()) + " " +
                                  ShellQuoted(root.string()) + " 2>&1");
  ASSERT_EQ(unpacked.status, 0) << unpacked.out;
  const fs::path folder = home / ".local/share/delvorix";
  fs::create_directories(folder);
  // Not a real score file, just a text that would show if the game wrote over it.
  WriteBytes(folder / "DELVORIX.SCR", "the player's scores");
  const fs::path script = work_->path() / "session.txt", dump = work_->path() / "state.txt";
  // The dump has an absolute path, and the session ends only after it is due.
  WriteBytes(script, "at 3 dump " + dump.string() + "\nat 3.1 end\n");
  const Ran r = RunCommand("cd " + ShellQuoted(work_->path().string()) +
                           " && env -i PATH=/usr/bin:/bin HOME=" + ShellQuoted(home.string()) +
                           " " + ShellQuoted((root / "usr/games/delvorix").string()) +
                           " --headless " + ShellQuoted(script.string()) + " 2>&1");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(ReadBytes(dump).find("Score="), std::string::npos) << r.out;
  // The pictures came from the package, not through the game folder; the scores stayed the
  // player's.
  for (const char* picture : {"DELVORIX.OVL", "DELVORIX.OV1"})
    EXPECT_FALSE(fs::exists(folder / picture)) << picture;
  // The pictures weren't copied to the folder the session started in either.
  EXPECT_FALSE(fs::exists(work_->path() / "DELVORIX.OVL"));
  EXPECT_EQ(ReadBytes(folder / "DELVORIX.SCR"), "the player's scores");
}

}  // namespace
