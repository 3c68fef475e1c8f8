// tools/setup.sh's installer for a user who is not root and has no sudo: one line that names
// what is missing and how to install it, and a failure, instead of sudo's "command not found".
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "run_command.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

TEST(Setup, WithoutSudoSaysWhatIsMissingAndHow) {
  const TempFolder work("setup");
  // The commands the installer may reach, as stand-ins: a user of id 1000, a package database
  // in which only "cmake" is installed, and no sudo or apt-get anywhere on PATH.
  const fs::path bin = work.path() / "bin";
  fs::create_directories(bin);
  WriteBytes(bin / "id", "#!/bin/sh\necho 1000\n");
  WriteBytes(bin / "dpkg-query",
             "#!/bin/sh\nfor p; do :; done\n"
             "[ \"$p\" = cmake ] && printf 'install ok installed' && exit 0\nexit 1\n");
  WriteBytes(bin / "apt-get", "#!/bin/sh\necho apt-get was run >&2\nexit 100\n");
  for (const char* tool : {"id", "dpkg-query", "apt-get"})
    fs::permissions(bin / tool, fs::perms::owner_all);
  for (const char* tool : {"grep", "cat"})
    fs::create_symlink("/bin/" + std::string(tool), bin / tool);
  const std::string setup = (fs::path(DELVORIX_SOURCE_DIR) / "tools/setup.sh").string();
  const struct Case {
    const char* name;
    const char* call;
    int status;
    const char* says;
  } cases[] = {
      {"two missing", "apt_install 'the build' g++ cmake ninja-build", 1,
       "tools/setup.sh: the build needs g++ ninja-build; as root: apt-get install g++ "
       "ninja-build\n"},
      {"nothing missing", "apt_install 'the build' cmake", 0, ""},
      {"the web's list", "install_web", 1, "tools/setup.sh: the web version needs "},
  };
  for (const Case& c : cases) {
    // sudo is looked for on PATH: a PATH with only the stand-ins has none.
    const Ran r =
        RunCommand("env -i PATH=" + ShellQuoted(bin.string()) + " /bin/bash -c " +
                   ShellQuoted("source " + ShellQuoted(setup) + " && " + c.call) + " 2>&1");
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.out;
    EXPECT_EQ(r.out.rfind(c.says, 0), 0u) << c.name << ": " << r.out;
    EXPECT_EQ(r.out.find('\n'), r.out.empty() ? std::string::npos : r.out.size() - 1)
        << c.name << ": one line: " << r.out;
    EXPECT_EQ(r.out.find("apt-get was run"), std::string::npos) << c.name;
  }
}

}  // namespace
