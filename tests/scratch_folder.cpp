// Linked into every test program: its scratch files go to a folder of its own, which goes when
// the program ends. testing::TempDir(), std::filesystem::temp_directory_path() and the programs
// a test starts all go by TEST_TMPDIR and TMPDIR.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace {

class ScratchFolder : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "delvorix-tests-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;  // the tests then share the usual folder
    path_ = pattern;
    setenv("TEST_TMPDIR", path_.c_str(), 1);
    setenv("TMPDIR", path_.c_str(), 1);
  }
  void TearDown() override {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

 private:
  std::string path_;
};

// Registered before main() runs, so that every test program has one without asking.
[[maybe_unused]] ::testing::Environment* const Scratch =
    ::testing::AddGlobalTestEnvironment(new ScratchFolder);

}  // namespace
