/*
 * Builds PCX files in memory, writes them to a temporary directory and checks what loading them
 * does to the four display planes. PlaneLines turns a colour function into raw plane bytes, Encode
 * packs them into runs and PcxFile puts a header in front; the fixture's Load then writes the file
 * and draws it on its Machine. Tests fill display memory with noise or one fixed byte beforehand,
 * so that writes outside the expected area show up. The last tests cover file lookup, the cutting
 * of long names, and saving and restoring the screen through a store kept in the display.
 */
#include "runtime/picture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pc/display.h"
#include "pc/machine.h"
#include "runtime/graphics.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// PCX run-length encoding. With `lineBytes` set, runs stop at every multiple of it, as most
// writers do; with 0 they run across line and plane ends.
Bytes Encode(const Bytes& raw, size_t lineBytes) {
  Bytes out;
  size_t i = 0;
  while (i < raw.size()) {
    // Index just past the line that holds i: with 80 bytes a line, i = 85 gives 160. A run may not
    // reach beyond it.
    const size_t lineEnd = lineBytes ? (i / lineBytes + 1) * lineBytes : raw.size();
    size_t n = 1;
    while (i + n < std::min(lineEnd, raw.size()) && raw[i + n] == raw[i] && n < 63) ++n;
    // A byte with both top bits set is read as a count, so a single raw byte of 0xC0 or more needs
    // a count of 1 in front: 0xC5 becomes 0xC1 0xC5. The count has six bits, hence the limit of 63
    // above.
    if (n > 1 || raw[i] >= 0xC0) out.push_back(static_cast<uint8_t>(0xC0 | n));
    out.push_back(raw[i]);
    i += n;
  }
  return out;
}

Bytes PcxFile(uint8_t planes, uint16_t bytesPerLine, const Bytes& data, uint8_t manufacturer = 10) {
  // The header and the data in one go: inserting after a 128-byte header set GCC 12's
  // -Warray-bounds off falsely in optimised builds.
  Bytes file(128 + data.size(), 0);
  std::copy(data.begin(), data.end(), file.begin() + 128);
  file[0] = manufacturer;
  file[1] = 5;  // version, encoding and depth are ignored but set as a writer would
  file[2] = 1;
  file[3] = 1;
  file[65] = planes;
  // The line length is stored low byte first: 80 becomes 0x50 0x00.
  file[66] = static_cast<uint8_t>(bytesPerLine);
  file[67] = static_cast<uint8_t>(bytesPerLine >> 8);
  return file;
}

// The four plane lines of each pixel row, as a 4-plane file stores them.
Bytes PlaneLines(int width, int height, const std::function<int(int, int)>& colour) {
  // Rounds up to whole bytes; the bits past the width in the last byte stay 0.
  const int rowBytes = (width + 7) / 8;
  Bytes raw;
  for (int y = 0; y < height; ++y)
    for (int p = 0; p < 4; ++p)
      for (int b = 0; b < rowBytes; ++b) {
        uint8_t v = 0;
        for (int bit = 0; bit < 8; ++bit) {
          const int x = 8 * b + bit;
          // The leftmost pixel is the top bit of its byte, and plane p holds bit p of the colour.
          if (x < width && ((colour(x, y) >> p) & 1)) v |= static_cast<uint8_t>(0x80 >> bit);
        }
        raw.push_back(v);
      }
  return raw;
}

int Pattern(int x, int y) {
  // Busy detail on top, then long stretches of one colour, then black rows whose runs cross
  // line and plane ends.
  if (y < 100) return ((x * 7 + y * 3) >> 4) & 15;
  // Pixels 0 to 320 are white, so a plane line is 40 bytes of 0xFF, one 0x80 and 39 of 0x00, which
  // makes the colour change inside a byte. The black rows below give 50 * 320 = 16000 equal bytes,
  // and runs of 63 do not line up with 80-byte lines.
  if (y < 150) return x > 320 ? 0 : 15;
  return 0;
}

// The same seed gives the same noise, so a test that fills memory more than once passes different
// seeds where the fills must differ.
void Scribble(Machine& m, uint32_t seed) {
  for (auto& plane : m.display.planes)
    for (auto& b : plane) {
      seed = seed * 1103515245u + 12345u;
      // Takes bits 16 to 23, because the low bits of such a generator repeat after a few steps.
      b = static_cast<uint8_t>(seed >> 16);
    }
}

// gtest makes a new fixture for each test, so the machine and its screen store start afresh. The
// process id in the directory name keeps test processes that run at the same time apart.
class PictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("picture_test_" + std::to_string(getpid()));
    fs::create_directories(dir);
    GraphicsScreen(m);
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string Write(const std::string& name, const Bytes& bytes) {
    const fs::path path = dir / name;
    // The stream is a temporary that closes at the end of this statement, so the bytes are in the
    // file before the path is returned.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }

  int Load(const Bytes& file, int x = 0, int y = 0) {
    // The name is the same each time, so a later Load replaces the file of the one before.
    return LoadPicture(m, Write("picture.pcx", file), x, y);
  }

  fs::path dir;
  Machine m;
};

TEST_F(PictureTest, FullScreenFourPlanePictureReproducesItsPixels) {
  const Bytes raw = PlaneLines(640, 200, Pattern);
  struct Case {
    const char* name;
    size_t lineBytes;
  } cases[] = {{"runs stop at line ends", 80}, {"runs cross line and plane ends", 0}};
  for (const Case& c : cases) {
    Scribble(m, 1);
    const auto before = m.display.planes;
    ASSERT_EQ(Load(PcxFile(4, 80, Encode(raw, c.lineBytes))), 0) << c.name;
    for (int y = 0; y < ScreenHeight; ++y)
      for (int x = 0; x < ScreenWidth; ++x)
        ASSERT_EQ(ReadPixel(m, x, y), Pattern(x, y)) << c.name << " pixel " << x << "," << y;
    // Memory behind the first page must keep its noise.
    for (int p = 0; p < 4; ++p)
      for (int i = PageBytes; i < PlaneBytes; ++i)
        ASSERT_EQ(m.display.planes[p][i], before[p][i])
            << c.name << " plane " << p << " byte " << i;
  }
}

TEST_F(PictureTest, FewerLinesLeaveTheRestOfThePage) {
  Scribble(m, 2);
  const auto before = m.display.planes;
  ASSERT_EQ(Load(PcxFile(4, 80, Encode(PlaneLines(640, 50, Pattern), 80))), 0);
  for (int y = 0; y < 50; ++y) ASSERT_EQ(ReadPixel(m, 600, y), Pattern(600, y)) << y;
  // 50 lines of 80 bytes fill addresses 0 to 3999 of each plane; everything from 4000 on must be
  // unchanged.
  for (int p = 0; p < 4; ++p)
    for (int i = 80 * 50; i < PlaneBytes; ++i) ASSERT_EQ(m.display.planes[p][i], before[p][i]) << i;
}

// The data bytes are written by hand, without Encode, to pin down the decoder alone. Addresses
// count bytes within a plane and a pixel row takes 80, so the second row starts at 80 even when
// the picture's own lines are 2 bytes long. In the one-plane case 0xC4 0x3C gives four bytes: two
// fill the first line in plane 0, the other two go to addresses 80 and 81 in all four planes.
TEST_F(PictureTest, DecodingByteByByte) {
  // Hides the fixture's Write within this test; Load still calls the fixture's own.
  struct Write {
    int plane, address;
    uint8_t value;
  };
  struct Case {
    const char* name;
    uint8_t planes;
    uint16_t bytesPerLine;
    Bytes data;
    std::vector<Write> want;  // every other byte keeps the fill 0xEE
  } cases[] = {
      {"a literal below 192 is written once", 4, 2, {0x12}, {{0, 0, 0x12}}},
      {"193 then 0 writes a single 0", 4, 2, {193, 0x00, 0x34}, {{0, 0, 0x00}, {0, 1, 0x34}}},
      {"a run crosses into the next plane",
       4,
       2,
       {0xC5, 0xAB},
       {{0, 0, 0xAB}, {0, 1, 0xAB}, {1, 0, 0xAB}, {1, 1, 0xAB}, {2, 0, 0xAB}}},
      {"after plane 3 the next pixel row",
       4,
       2,
       {0xC9, 0x77},
       {{0, 0, 0x77},
        {0, 1, 0x77},
        {1, 0, 0x77},
        {1, 1, 0x77},
        {2, 0, 0x77},
        {2, 1, 0x77},
        {3, 0, 0x77},
        {3, 1, 0x77},
        {0, 80, 0x77}}},
      {"a count of 0 writes nothing but takes its value", 4, 2, {192, 0x55, 0x66}, {{0, 0, 0x66}}},
      {"a run cut off by the end of the file", 4, 2, {0x10, 0xC3}, {{0, 0, 0x10}}},
      {"one plane: first line to plane 0, then all planes",
       1,
       2,
       {0xC4, 0x3C},
       {{0, 0, 0x3C},
        {0, 1, 0x3C},
        {0, 80, 0x3C},
        {1, 80, 0x3C},
        {2, 80, 0x3C},
        {3, 80, 0x3C},
        {0, 81, 0x3C},
        {1, 81, 0x3C},
        {2, 81, 0x3C},
        {3, 81, 0x3C}}},
      {"three planes count as one",
       3,
       1,
       {0x01, 0x02},
       {{0, 0, 0x01}, {0, 80, 0x02}, {1, 80, 0x02}, {2, 80, 0x02}, {3, 80, 0x02}}},
      {"0 bytes a line writes nothing", 4, 0, {0x01, 0x02, 0xC5, 0x03}, {}},
  };
  for (const Case& c : cases) {
    // No case writes 0xEE, so a byte that was written by mistake cannot pass for an untouched one.
    for (auto& plane : m.display.planes) plane.fill(0xEE);
    ASSERT_EQ(Load(PcxFile(c.planes, c.bytesPerLine, c.data)), 0) << c.name;
    std::array<std::vector<uint8_t>, 4> want;
    for (auto& plane : want) plane.assign(PlaneBytes, 0xEE);
    for (const Write& w : c.want) want[w.plane][w.address] = w.value;
    for (int p = 0; p < 4; ++p)
      for (int i = 0; i < PlaneBytes; ++i)
        ASSERT_EQ(m.display.planes[p][i], want[p][i]) << c.name << ": plane " << p << " byte " << i;
  }
}

// Most positions are not multiples of 8, so the picture's bytes must be shifted and share their
// first and last screen bytes with the background. At x = 619 the 24 pixels would end at 642, so
// the last three of each line are dropped; at 635,198 only 5 pixels of two lines remain.
TEST_F(PictureTest, PlacedAtAnyXChangesOnlyThePicturesPixels) {
  // Neighbouring pixels in a line differ by 5 or 6 modulo 16, so a picture shifted by one pixel
  // cannot match.
  auto colour = [](int x, int y) { return (x * 5 + y * 11 + x / 3) & 15; };
  const Bytes raw = PlaneLines(24, 3, colour);
  struct Case {
    int x, y;
  } cases[] = {
      {0, 0},    {1, 5},   {3, 5},   {7, 9}, {13, 20},
      {42, 100}, {619, 7}, {621, 7},  // runs off the right edge: the rest of each line is dropped
      {635, 198}};                    // and off the bottom
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "at " << c.x << "," << c.y);
    Scribble(m, static_cast<uint32_t>(c.x));
    const auto before = m.display.planes;
    // GetPixel reads from a Display, so the saved planes go into one to look up the old colour by
    // position.
    auto old = std::make_unique<Display>();
    old->planes = before;
    ASSERT_EQ(Load(PcxFile(4, 3, Encode(raw, 0)), c.x, c.y), 0);
    for (int y = 0; y < ScreenHeight; ++y)
      for (int x = 0; x < ScreenWidth; ++x) {
        const int dx = x - c.x, dy = y - c.y;
        const bool inside = dx >= 0 && dx < 24 && dy >= 0 && dy < 3;
        const int want = inside ? colour(dx, dy) : GetPixel(*old, PageMain, x, y);
        ASSERT_EQ(ReadPixel(m, x, y), want) << "pixel " << x << "," << y;
      }
    for (int p = 0; p < 4; ++p)
      for (int i = PageBytes; i < PlaneBytes; ++i) ASSERT_EQ(m.display.planes[p][i], before[p][i]);
  }
}

TEST_F(PictureTest, HostileFilesStayInsideThePage) {
  Bytes longLine(300);
  // The values stay below 150, so each byte is a literal and the data needs no encoding.
  for (size_t i = 0; i < longLine.size(); ++i) longLine[i] = static_cast<uint8_t>(i % 150);
  // With 65535 bytes a line, all 300 data bytes belong to the first line of plane 0 and only 80 of
  // them fit on the screen. At 632,199 just the first 8 pixels of the first line fit, which is
  // byte 80 * 199 + 79 = 15999 of each plane. A header or data that ends early still gives result
  // 0; the final 0xC9 has no value after it and writes nothing.
  struct Case {
    const char* name;
    Bytes file;
    int x, y;
    std::function<uint8_t(int plane, int address)> want;  // given the fill 0x5A
  } cases[] = {
      {"65535 bytes a line", PcxFile(4, 65535, longLine), 0, 0,
       [&](int p, int a) { return p == 0 && a < 80 ? longLine[a] : uint8_t{0x5A}; }},
      {"more than 200 lines", PcxFile(4, 80, Encode(Bytes(80 * 4 * 260, 0x0F), 0)), 0, 0,
       [](int, int a) { return a < PageBytes ? uint8_t{0x0F} : uint8_t{0x5A}; }},
      {"a picture larger than the screen placed at the bottom right",
       PcxFile(4, 80, Encode(Bytes(80 * 4 * 200, 0x00), 80)), 632, 199,
       [](int, int a) { return a == 80 * 199 + 79 ? uint8_t{0x00} : uint8_t{0x5A}; }},
      {"header cut short", Bytes{10, 5, 1, 1, 0, 0}, 0, 0, [](int, int) { return uint8_t{0x5A}; }},
      {"header only", PcxFile(4, 80, {}), 0, 0, [](int, int) { return uint8_t{0x5A}; }},
      {"data cut short", PcxFile(4, 80, {0xC3, 0x01, 0x02, 0xC9}), 0, 0,
       [](int p, int a) {
         return p == 0 && a < 3 ? uint8_t{0x01} : p == 0 && a == 3 ? uint8_t{0x02} : uint8_t{0x5A};
       }},
  };
  for (const Case& c : cases) {
    for (auto& plane : m.display.planes) plane.fill(0x5A);
    ASSERT_EQ(Load(c.file, c.x, c.y), 0) << c.name;
    for (int p = 0; p < 4; ++p)
      for (int i = 0; i < PlaneBytes; ++i)
        ASSERT_EQ(m.display.planes[p][i], c.want(p, i))
            << c.name << ": plane " << p << " byte " << i;
  }
}

// The result is -1 when no file can be read under that name and -2 when the first byte is not 10,
// which includes a file with no bytes at all.
TEST_F(PictureTest, RefusedFilesDrawNothing) {
  const Bytes picture = Encode(PlaneLines(640, 200, Pattern), 80);
  struct Case {
    const char* name;
    // A function rather than a string, so a case's file is written only when the loop reaches it.
    std::function<std::string()> path;
    int result;
  } cases[] = {
      {"first byte not 10", [&] { return Write("a.pcx", PcxFile(4, 80, picture, 11)); }, -2},
      {"empty file", [&] { return Write("b.pcx", {}); }, -2},
      {"missing file", [&] { return (dir / "missing.pcx").string(); }, -1},
      {"a directory", [&] { return dir.string(); }, -1},
      {"empty name", [] { return std::string(); }, -1},
  };
  for (const Case& c : cases) {
    Scribble(m, 3);
    const auto before = m.display.planes;
    EXPECT_EQ(LoadPicture(m, c.path(), 0, 0), c.result) << c.name;
    EXPECT_TRUE(m.display.planes == before) << c.name;
  }
}

TEST_F(PictureTest, LoadsOntoTheDrawPage) {
  const Bytes file = PcxFile(4, 80, Encode(PlaneLines(640, 200, Pattern), 0));
  Scribble(m, 4);
  const auto before = m.display.planes;
  SetDrawPage(m, PageAux);
  ASSERT_EQ(Load(file), 0);
  // Every seventh row is enough to meet all three bands of Pattern.
  for (int y = 0; y < ScreenHeight; y += 7)
    for (int x = 0; x < ScreenWidth; ++x)
      ASSERT_EQ(GetPixel(m.display, PageAux, x, y), Pattern(x, y)) << x << "," << y;
  for (int p = 0; p < 4; ++p)
    for (int i = 0; i < PlaneBytes; ++i)
      if (i < PageAux || i >= PageAux + PageBytes) {
        ASSERT_EQ(m.display.planes[p][i], before[p][i]) << "plane " << p << " byte " << i;
      }
}

// The answer is -1 for a file that is there, even an empty one, and 0 otherwise; a directory does
// not count as a file.
TEST_F(PictureTest, FileExists) {
  const std::string file = Write("present.pcx", {1, 2, 3});
  Write("empty", {});
  struct Case {
    const char* name;
    std::string path;
    int result;
  } cases[] = {
      {"a file", file, -1},
      {"an empty file", (dir / "empty").string(), -1},
      {"a missing file", (dir / "absent.pcx").string(), 0},
      {"a directory", dir.string(), 0},
      {"an empty name", "", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(FileExists(c.path), c.result) << c.name;
}

TEST_F(PictureTest, NamesAreCut) {
  // A name that the cut makes into the name of a file that is there, and one the cut spoils.
  auto nameOfLength = [&](size_t length, char c) {
    // Joining with an empty name leaves a trailing separator. The directory path must be shorter
    // than the wanted length, because the subtraction is unsigned.
    std::string base = (dir / "").string();
    return base + std::string(length - base.size(), c);
  };
  const std::string name79 = nameOfLength(79, 'n'), name80 = nameOfLength(80, 'm');
  const std::string name127 = nameOfLength(127, 'p');
  Write(fs::path(name79).filename().string(), {1});
  Write(fs::path(name80).filename().string(), {1});
  Write(fs::path(name127).filename().string(), PcxFile(4, 80, {0x0F}));
  // FileExists keeps 79 characters, so XYZ falls away and the existing file is found. LoadPicture
  // keeps 127.
  EXPECT_EQ(FileExists(name79 + "XYZ"), -1);
  EXPECT_EQ(FileExists(name80), 0) << "cut to 79 characters, a name that is not there";
  EXPECT_EQ(LoadPicture(m, name127 + "XYZ", 0, 0), 0);
  // The one data byte of that file has arrived, so the cut name led to the right picture.
  EXPECT_EQ(m.display.planes[0][0], 0x0F);
}

TEST_F(PictureTest, SaveDrawRestoreGivesTheScreenBack) {
  Scribble(m, 5);
  const auto before = m.display.planes;
  SetDrawPage(m, PageAux);  // the store always holds PageMain
  SaveScreen(m);
  // Four planes of 16000 bytes make 32000 two-byte elements, with one more in front of them.
  ASSERT_EQ(m.display.screenStore.size(), 32001u);
  auto storeByte = [&](size_t b) {
    // Skips the leading element and takes the low byte first: byte 3 is the high half of element
    // 2, and plane 1 begins at byte 16000, in element 8001.
    return static_cast<uint8_t>(m.display.screenStore[1 + b / 2] >> ((b & 1) * 8));
  };
  for (int p = 0; p < 4; ++p)
    for (int i : {0, 1, 7999, 15998, 15999})
      EXPECT_EQ(storeByte(static_cast<size_t>(p) * PageBytes + i), before[p][i]) << p << " " << i;

  FillBox(m, 0, 0, 639, 199, 3);
  m.display.planes[2][PageAux + 5] ^= 0xFF;  // another page changed meanwhile stays changed
  const uint8_t aux = m.display.planes[2][PageAux + 5];
  RestoreScreen(m);
  for (int p = 0; p < 4; ++p)
    for (int i = 0; i < PageBytes; ++i) ASSERT_EQ(m.display.planes[p][i], before[p][i]);
  EXPECT_EQ(m.display.planes[2][PageAux + 5], aux);

  // A second restore brings the same screen again; a new save replaces the store.
  ClearScreen(m);
  RestoreScreen(m);
  EXPECT_EQ(m.display.planes[1][100], before[1][100]);
  ClearScreen(m);
  // This save holds a cleared screen, so restoring over new noise must give zeros; anything else
  // would come from the first save or the noise.
  SaveScreen(m);
  Scribble(m, 6);
  RestoreScreen(m);
  for (int p = 0; p < 4; ++p)
    for (int i = 0; i < PageBytes; ++i) ASSERT_EQ(m.display.planes[p][i], 0);
}

// With nothing stored yet, the restore must leave every plane alone instead of drawing from an
// empty store.
TEST_F(PictureTest, RestoreBeforeAnySaveChangesNothing) {
  Scribble(m, 7);
  const auto before = m.display.planes;
  RestoreScreen(m);
  EXPECT_TRUE(m.display.planes == before);
}

}  // namespace
