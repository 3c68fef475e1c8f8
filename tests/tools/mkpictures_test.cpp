/*
 * Checks the way from text source to picture file to screen. Text goes through ApplySource, or
 * BuildFolder for a whole folder, onto a Canvas of 640 x 200 colour numbers, and EncodePcx turns
 * that into file bytes. The encoder tests load those bytes back with LoadPicture or walk them by
 * hand. The source tests look at single pixels of the canvas or at the text of the ArtError. The
 * last test, built when DELVORIX_BUILD_DIR is defined, runs the mkpictures program itself and
 * compares its output with EncodePcx called in the test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "art.h"
#include "pc/display.h"
#include "pc/machine.h"
#include "pc/palette.h"
#include "pcx.h"
#include "runtime/graphics.h"
#include "runtime/picture.h"
#include "temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Truncates an existing file, so one name can serve case after case. The parent folder must exist
// already, unlike with WriteBytes.
void WritePcx(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// Hides the ReadBytes of temp_folder.h in this namespace: it returns uint8_t, so the result
// compares directly with what EncodePcx returns. A missing file reads as empty.
std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The name "t.txt" is only a label for error messages; nothing is read from disk.
Canvas FromSource(const std::string& text) {
  Canvas canvas;
  ApplySource(canvas, text, "t.txt");
  return canvas;
}

// Another kind of exception passes through and fails the test. A source that is accepted gives
// "(no error)", which matches no expected message.
std::string ErrorOf(const std::string& text) {
  try {
    FromSource(text);
  } catch (const ArtError& e) {
    return e.what();
  }
  return "(no error)";
}

// Loads the encoded canvas with the game's own loader and returns the first differing pixel.
std::string LoadAndCompare(const Canvas& canvas, const fs::path& file) {
  WritePcx(file, EncodePcx(canvas));
  // A new machine for each picture, so no pixel of the case before can pass for a loaded one.
  Machine m;
  GraphicsScreen(m);
  FillBox(m, 0, 0, 639, 199, 9);  // so that a pixel the loader skips shows
  if (LoadPicture(m, file.string(), 0, 0) != 0) return "LoadPicture failed";
  for (int y = 0; y < CanvasHeight; ++y)
    for (int x = 0; x < CanvasWidth; ++x)
      if (GetPixel(m.display, PageMain, x, y) != canvas.at(x, y))
        return "pixel (" + std::to_string(x) + "," + std::to_string(y) + ") is " +
               std::to_string(GetPixel(m.display, PageMain, x, y)) + ", want " +
               std::to_string(canvas.at(x, y));
  return "";
}

TEST(PcxEncoder, PicturesLoadBackExactlyThroughTheGamesLoader) {
  struct Case {
    const char* name;
    Canvas canvas;
  };
  std::vector<Case> cases;
  cases.push_back({"all black", Canvas{}});
  Canvas white;
  // Colour 15 sets the bit in all four planes, so each plane line is 80 bytes of 0xFF and
  // neighbouring lines look alike across their ends.
  white.pixels.fill(15);
  cases.push_back({"all white (runs that would cross every line end)", white});
  Canvas bars;  // every colour, in columns one pixel wide: bytes that differ from neighbours
  // In the plane of colour bit 3, eight pixels without the bit are followed by eight with it: row
  // 0 reads 00 FF 00 FF, so high bytes stand alone.
  for (int y = 0; y < CanvasHeight; ++y)
    for (int x = 0; x < CanvasWidth; ++x) bars.at(x, y) = static_cast<uint8_t>((x + y) % 16);
  cases.push_back({"diagonal colour bars", bars});
  Canvas noise;
  // A fixed seed, and the raw generator output rather than a distribution, give the same noise
  // with every standard library.
  std::mt19937 random(1990);
  for (uint8_t& p : noise.pixels) p = static_cast<uint8_t>(random() % 16);
  cases.push_back({"noise", noise});
  Canvas edges;  // the last byte of each plane line differs from the first of the next
  // Columns 632 to 639 are the last byte of an 80-byte plane line. 5 sets bits 0 and 2 and 10 sets
  // bits 1 and 3, so on odd rows each plane's last byte is the inverse of the 79 before it.
  for (int y = 0; y < CanvasHeight; ++y)
    for (int x = 0; x < CanvasWidth; ++x) edges.at(x, y) = x >= 632 ? 5 : (y % 2 ? 10 : 0);
  cases.push_back({"line ends", edges});

  const TempFolder dir("mkpictures");
  for (const Case& c : cases)
    EXPECT_EQ(LoadAndCompare(c.canvas, dir.path() / "P.PCX"), "") << c.name;
}

TEST(PcxEncoder, EncodesLinesWithRunsOfUpTo63AndHighBytesAsRuns) {
  struct Case {
    const char* name;
    std::vector<uint8_t> line, code;
  };
  const std::vector<uint8_t> sixtyFour(64, 0x55);
  // A code byte of 0xC0 or more is a run count in its low six bits, with the value after it. A
  // value that high therefore can't stand as itself: 0xC5 alone becomes C1 C5, while 0xBF stays
  // one byte. The longest run is 63, written 0xFF, so 64 bytes of 0x55 give FF 55 and a lone 55.
  const Case cases[] = {
      {"low literal", {0x05, 0xBF}, {0x05, 0xBF}},
      {"192 alone is a run of one", {0xC0}, {0xC1, 0xC0}},
      {"255 alone is a run of one", {0x12, 0xFF, 0x12}, {0x12, 0xC1, 0xFF, 0x12}},
      {"high bytes side by side", {0xC5, 0xFE}, {0xC1, 0xC5, 0xC1, 0xFE}},
      {"a pair is a run", {0x00, 0x00}, {0xC2, 0x00}},
      {"run of 64 splits at 63", sixtyFour, {0xFF, 0x55, 0x55}},
      {"run of high bytes", {0xFF, 0xFF, 0xFF}, {0xC3, 0xFF}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out;
    EncodeLine(c.line.data(), static_cast<int>(c.line.size()), out);
    EXPECT_EQ(out, c.code) << c.name;
  }
}

// Walks the code of a whole picture; fails on a run that crosses a plane line end.
TEST(PcxEncoder, FileIsA640x200FourPlanePictureWhoseRunsStayInTheirLines) {
  Canvas white;
  white.pixels.fill(15);
  const std::vector<uint8_t> file = EncodePcx(white);
  // Stops here if there is no data after the 128-byte header, since the lines below index into it.
  ASSERT_GT(file.size(), 128u);
  EXPECT_EQ(file[0], 10);
  EXPECT_EQ(file[2], 1);
  EXPECT_EQ(file[3], 1);
  // Low byte first, and the corner is inclusive: 639 for a width of 640.
  EXPECT_EQ(file[8] | file[9] << 8, 639);
  EXPECT_EQ(file[10] | file[11] << 8, 199);
  EXPECT_EQ(file[65], 4);
  EXPECT_EQ(file[66] | file[67] << 8, 80);
  for (int c = 0; c < 16; ++c)
    EXPECT_EQ(
        static_cast<uint32_t>(file[16 + 3 * c] << 16 | file[17 + 3 * c] << 8 | file[18 + 3 * c]),
        EgaPalette[static_cast<size_t>(c)])
        << "palette entry " << c;

  // Picture data starts right after the header and is walked to the end of the file, so surplus
  // bytes would spoil the total too.
  size_t at = 128;
  int decoded = 0;
  while (at < file.size()) {
    int count = 1;
    if (file[at] >= 0xC0) {
      count = file[at] & 0x3F;
      ++at;
      ASSERT_LT(at, file.size()) << "run count at the end of the file";
    }
    ASSERT_EQ(file[at], 0xFF);
    ++at;
    // White lines come as 63 + 17: at place 63 a run of 17 just reaches 80, while another 63 would
    // make 126 and fail.
    ASSERT_LE(decoded % 80 + count, 80) << "run crosses a line end at byte " << decoded;
    decoded += count;
  }
  EXPECT_EQ(decoded, 200 * 4 * 80);
}

TEST(ArtSource, DrawsFillsAndGrids) {
  // In a grid '-' keeps the pixel below and '.' draws black. A short row leaves the rest alone.
  // The comment takes up no row but the blank line does, so "e" lands on row 53, not 52.
  const Canvas canvas = FromSource(
      "# background\n"
      "fill 0 0 639 199 1\n"
      "\n"
      "fill 12 7 10 5 4\n"  // corners in either order
      "grid 100 50\r\n"
      "0123456789abcdef\n"
      "-.-ABCDEF\n"
      "# a comment inside a grid is no row\n"
      "\n"
      "e\n"
      "  end\n"
      "grid 638 199\n"
      "fc\n"
      "end\n");
  struct Case {
    int x, y, colour;
  };
  const Case cases[] = {
      {0, 0, 1},     {639, 0, 1},   {10, 5, 4},   {12, 7, 4},    {13, 7, 1},     {100, 50, 0},
      {109, 50, 9},  {115, 50, 15}, {100, 51, 1}, {101, 51, 0},  {102, 51, 1},   {103, 51, 10},
      {108, 51, 15}, {109, 51, 1},  {100, 52, 1}, {100, 53, 14}, {638, 199, 15}, {639, 199, 12},
  };
  for (const Case& c : cases)
    EXPECT_EQ(canvas.at(c.x, c.y), c.colour) << "pixel (" << c.x << "," << c.y << ")";
}

TEST(ArtSource, BadSourcesNameTheirFileAndLine) {
  struct Case {
    const char* source;
    const char* error;
  };
  // Blank lines count towards the line number. An unclosed grid is reported at its "grid" line, a
  // pixel off the canvas at its row, even when it is a '-'.
  const Case cases[] = {
      {"fill 0 0 1 1 2\nbox 1 2 3 4 5\n", "t.txt:2: unknown command 'box'"},
      {"grid 0 0\n012\n01x\nend\n", "t.txt:3: unknown pixel character 'x'"},
      {"grid 0 0\n 01\nend\n", "t.txt:2: unknown pixel character ' '"},
      {"grid 638 0\n01-\nend\n", "t.txt:2: pixel (640,0) is off the 640 x 200 canvas"},
      {"grid 0 198\n0\n0\n0\nend\n", "t.txt:4: pixel (0,200) is off the 640 x 200 canvas"},
      {"grid -1 0\n0\nend\n", "t.txt:2: pixel (-1,0) is off the 640 x 200 canvas"},
      {"\n\ngrid 0 0\n00\n", "t.txt:3: grid without end"},
      {"end\n", "t.txt:1: end without grid"},
      {"fill 0 0 640 10 3\n", "t.txt:1: fill (0,0)-(640,10) is off the 640 x 200 canvas"},
      {"fill 0 0 10 10 16\n", "t.txt:1: colour 16 is not 0-15"},
      {"fill 0 0 10 10\n", "t.txt:1: fill needs X1 Y1 X2 Y2 COLOUR"},
      {"fill 0 0 1O 10 3\n", "t.txt:1: '1O' is not a number"},
      {"grid 5\n", "t.txt:1: grid needs X Y"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.source), c.error) << c.source;
}

TEST(ArtSource, FolderAppliesItsTextFilesInNameOrder) {
  const TempFolder dir("mkpictures");
  // Written out of order on purpose: were "10-top.txt" applied first, the base would cover it and
  // pixel (9,9) would be 2.
  WriteBytes(dir.path() / "10-top.txt", "fill 0 0 9 9 4\n");
  WriteBytes(dir.path() / "00-base.txt", "fill 0 0 19 19 2\n");
  WriteBytes(dir.path() / "05-notes.md", "not a source\n");
  const Canvas canvas = BuildFolder(dir.path());
  EXPECT_EQ(canvas.at(9, 9), 4);
  EXPECT_EQ(canvas.at(10, 10), 2);
  EXPECT_EQ(canvas.at(20, 20), 0);
}

#ifdef DELVORIX_BUILD_DIR
// The tool as the build runs it: a bad source fails the build and writes nothing.
TEST(MkpicturesTool, BuildsEveryFolderOrFailsWithFileAndLine) {
  const std::string tool = std::string(DELVORIX_BUILD_DIR) + "/mkpictures";
  // Without this a missing tool would pass the first check below, as the shell fails then too.
  ASSERT_TRUE(fs::exists(tool));
  const TempFolder dir("mkpictures");
  WriteBytes(dir.path() / "art/ONE.PIC/00.txt", "fill 0 0 639 199 3\n");
  WriteBytes(dir.path() / "art/TWO.PIC/00.txt", "grid 0 0\n0g\nend\n");
  const fs::path errors = dir.path() / "errors.txt";
  const std::string run = "'" + tool + "' '" + (dir.path() / "art").string() + "' '" +
                          (dir.path() / "out").string() + "' 2>'" + errors.string() + "'";
  EXPECT_NE(std::system(run.c_str()), 0);
  const std::vector<uint8_t> message = ReadBytes(errors);
  EXPECT_NE(std::string(message.begin(), message.end()).find("TWO.PIC/00.txt:2: unknown pixel"),
            std::string::npos);
  // ONE.PIC's source is good, yet it must not be written when another folder fails.
  EXPECT_FALSE(fs::exists(dir.path() / "out/ONE.PIC"));

  // Only the bad digit changes; the same command must now succeed.
  WriteBytes(dir.path() / "art/TWO.PIC/00.txt", "grid 0 0\n0f\nend\n");
  ASSERT_EQ(std::system(run.c_str()), 0);
  Canvas one;
  one.pixels.fill(3);
  EXPECT_EQ(ReadBytes(dir.path() / "out/ONE.PIC"), EncodePcx(one));
  EXPECT_TRUE(fs::exists(dir.path() / "out/TWO.PIC"));
}
#endif

}  // namespace
