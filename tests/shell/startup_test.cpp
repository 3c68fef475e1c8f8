// The start of a run without its picture files: the message, its five seconds, the end.
#include "shell/startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/machine.h"
#include "platform/stop.h"
#include "temp_folder.h"
#include "test_hosts.h"

namespace {

constexpr const char* Missing = "MISSING FILES...  NEEDS DELVORIX.OVL & DELVORIX.OV1";

// Text row 10 of the text screen, as the reader sees it.
std::string Row10(const Machine& m) {
  std::string row;
  for (int col = 0; col < TextColumns; ++col)
    row += static_cast<char>(m.display.text.chars[9 * TextColumns + col]);
  return row;
}

TEST(MissingFiles, TheMessageStaysFiveSecondsThenTheScreenIsClearedAndTheRunFails) {
  struct Case {
    const char* name;
    bool ovl, ov1;
  } const cases[] = {
      {"neither", false, false}, {"only the sprites", true, false}, {"only the map", false, true}};
  for (const Case& c : cases) {
    TempFolder folder("missing");
    if (c.ovl) std::ofstream("DELVORIX.OVL") << "x";
    if (c.ov1) std::ofstream("DELVORIX.OV1") << "x";
    Machine m;
    WatchHost<std::string> host;
    host.look = Row10;
    host.mergeSame = true;
    m.host = &host;
    int status = -1;
    std::string told;
    try {
      RunProgram(m);
    } catch (const ProgramExit& e) {
      status = e.status;
      told = e.message;
    }
    EXPECT_EQ(status, 1) << c.name;
    EXPECT_EQ(told, Missing) << c.name << ": the host has nothing to tell the terminal";
    uint64_t shown = 0;
    for (const auto& w : host.waits)
      if (w.picture.find(Missing) != std::string::npos) shown += w.to - w.from;
    // WaitSeconds(5): 90 tick changes, the first of them anywhere in the tick it starts in.
    EXPECT_GT(shown, Ticks(89)) << c.name;
    EXPECT_LE(shown, Ticks(90)) << c.name;
    EXPECT_EQ(Row10(m).find(Missing), std::string::npos) << c.name << ": not cleared";
  }
}

}  // namespace
