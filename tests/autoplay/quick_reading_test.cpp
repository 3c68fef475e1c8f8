// The autoplayer's quick ways of reading the screen and of searching, each against the plain
// way it stands for: a pixel at a time, a step worked out from the column and row, a search
// that starts from nothing. The player must play exactly the games the plain ways play.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "autoplay/autoplay_host.h"
#include "autoplay/dialogs.h"
#include "autoplay/paths.h"
#include "autoplay/player.h"
#include "autoplay/recent.h"
#include "autoplay/screen.h"
#include "board/sprites.h"
#include "game_fixture.h"
#include "pc/font.h"
#include "pc/stop.h"
#include "runtime/text.h"
#include "shell/startup.h"

namespace {

// ---------------------------------------------------------------------------------------------
// The plain readers: one ShownPixel at a time.

bool PlainShowsText(const Machine& m, int x, int y, std::string_view text, int fg, int bg) {
  // Ink and paper must both match, so all 64 pixels of a character count. An empty text matches
  // anywhere.
  for (size_t k = 0; k < text.size(); ++k) {
    const auto glyph = FontGlyph(static_cast<uint8_t>(text[k]));
    for (int r = 0; r < 8; ++r)
      for (int b = 0; b < 8; ++b) {
        // The top bit is the leftmost pixel: b = 0 tests 0x80, b = 7 tests 0x01.
        const int want = (glyph[r] & (0x80 >> b)) ? fg : bg;
        if (ShownPixel(m, x + 8 * static_cast<int>(k) + b, y + r) != want) return false;
      }
  }
  return true;
}

// Looks only at pixels of the ink colour, packs them into eight bytes laid out like a glyph, and
// tries codes 32 to 126 in order. The lowest code with that shape wins. A '?' comes back both for
// a question mark and for a shape that no code has.
std::string PlainReadText(const Machine& m, int x, int y, int length, int fg) {
  std::string text;
  for (int k = 0; k < length; ++k) {
    std::array<uint8_t, 8> rows{};
    for (int r = 0; r < 8; ++r)
      for (int b = 0; b < 8; ++b)
        if (ShownPixel(m, x + 8 * k + b, y + r) == fg) rows[r] |= static_cast<uint8_t>(0x80 >> b);
    char found = '?';
    for (int c = 32; c < 127 && found == '?'; ++c) {
      const auto glyph = FontGlyph(static_cast<uint8_t>(c));
      if (std::equal(rows.begin(), rows.end(), glyph.begin())) found = static_cast<char>(c);
    }
    text += found;
  }
  return text;
}

// A Cell's pixels compared with a piece's picture on the sprite sheet.
int PlainLikeness(const Machine& m, const Machine& sheet, SpriteId id, int col, int row) {
  // The result is dereferenced at once, so `id` must be listed in SpriteTable.
  const SpriteSpec& s = *std::find_if(SpriteTable.begin(), SpriteTable.end(),
                                      [id](const SpriteSpec& spec) { return spec.id == id; });
  int alike = 0;
  for (int dy = 0; dy < CellHeight; ++dy)
    for (int dx = 0; dx < CellWidth; ++dx)
      alike += ShownPixel(m, ColumnX[col] + dx, RowY[row] + dy) ==
               GetPixel(sheet.display, PageMain, s.x1 + dx, s.y1 + dy);
  return alike;
}

// Expects a Cell whose corner pixel is CellSolid. The pixel to the right of the corner settles the
// idle hazard. Otherwise the picture that shares more pixels with the Cell wins, and a tie goes to
// the creature.
Seen PlainSolid(const Machine& m, const Machine& sheet, int col, int row) {
  if (ShownPixel(m, ColumnX[col] + 1, RowY[row]) == IdleHazardMark) return Seen::HazardIdle;
  return PlainLikeness(m, sheet, SpriteHazardFire, col, row) >
                 PlainLikeness(m, sheet, SpriteCreature, col, row)
             ? Seen::HazardFire
             : Seen::Creature;
}

// The members are public because Comparing holds the fixture by reference and calls
// ExpectSameReading from outside.
class QuickReading : public GameFixture {
 public:
  void SetUp() override {
    GameFixture::SetUp();
    const std::string path = std::string(DELVORIX_BUILD_DIR) + "/DELVORIX.OVL";
    ASSERT_TRUE(book.Learn(path));
    // The plain readers compare with the sheet itself, drawn on a second machine from the same
    // file the book learned.
    GraphicsScreen(*sheet);
    ASSERT_EQ(LoadPicture(*sheet, path, 0, 0), 0);
  }

  // Every reader, quick and plain, on the shown page as it stands.
  void ExpectSameReading(const Machine& m, const std::string& where) {
    const BoardView quick = ReadBoard(m, book);
    for (int row = 1; row <= BoardRows; ++row)
      for (int col = 1; col <= BoardColumns; ++col) {
        const Seen seen = quick[CellAt(col, row)];
        const bool solid = ShownPixel(m, ColumnX[col], RowY[row]) == CellSolid;
        // Other Cells are not compared here, whatever the quick reader makes of them.
        if (solid) {
          EXPECT_EQ(static_cast<int>(seen), static_cast<int>(PlainSolid(m, *sheet, col, row)))
              << where << " Cell " << col << "," << row;
        }
      }
    // The status line and the questions' places, and a few places off the byte grid.
    for (const auto& [x, y, length, fg, bg] : Places) {
      EXPECT_EQ(ReadText(m, x, y, length, fg), PlainReadText(m, x, y, length, fg))
          << where << " at " << x << "," << y;
      // Asks about the text just read, which keeps the question close to what is shown. The answer
      // can still be no, for a '?' that stands for an unknown shape or for paper other than bg,
      // and the two ways must agree on that too.
      const std::string text = PlainReadText(m, x, y, length, fg);
      EXPECT_EQ(ShowsText(m, x, y, text, fg, bg), PlainShowsText(m, x, y, text, fg, bg))
          << where << " '" << text << "' at " << x << "," << y;
    }
  }

  struct Place {
    int x, y, length, fg, bg;
  };
  // Of these x values only 240 is a multiple of 8. Three places hang over the edge of the screen:
  // x from -5, y from -4, and 628,195, whose three characters run to pixel 651 and row 202.
  static constexpr std::array<Place, 12> Places{{{15, 1, 10, 15, 1},
                                                 {71, 1, 3, 15, 1},
                                                 {150, 1, 9, 4, 7},
                                                 {255, 1, 13, 0, 7},
                                                 {500, 1, 9, 4, 7},
                                                 {240, 88, 20, 15, 1},
                                                 {251, 83, 17, 4, 7},
                                                 {253, 86, 18, 4, 15},
                                                 {-5, 3, 2, 7, 0},
                                                 {628, 195, 3, 7, 0},
                                                 {3, -4, 2, 7, 0},
                                                 {77, 130, 6, 11, 1}}};

  PieceBook book;
  std::unique_ptr<Machine> sheet = std::make_unique<Machine>();
};

TEST_F(QuickReading, DrawnTextAndPiecesOffTheByteGrid) {
  // A fixed seed, so that a failure comes back on the next run.
  std::mt19937 random(7);
  Stamp({"M.G.B.$.E.H.F.1.2...", "..1.F.H.2...........", "....................",
         "....2...............", "....................", "..........F.........",
         "....................", "....................", "....................",
         "....................", "....................", "...........1........"});
  ExpectSameReading(pc, "stamped Board");
  // Text at every offset within a byte, in colours that share planes with the paper.
  for (int shift = 0; shift < 8; ++shift) {
    FillBox(pc, 0, 0, 639, 199, 1);
    const int fg = 1 + static_cast<int>(random() % 15);
    PrintAtPixel(pc, " LEVEL: 7 GOLD: 12", 15 + shift, 1, fg, 7);
    PrintAtPixel(pc, "ANOTHER GAME (Y/N) ?", 240 + shift, 88, fg, 1);
    EXPECT_TRUE(ShowsText(pc, 15 + shift, 1, " LEVEL: 7 GOLD: 12", fg, 7)) << shift;
    EXPECT_EQ(ReadText(pc, 15 + shift, 1, 18, fg), PlainReadText(pc, 15 + shift, 1, 18, fg));
    // One pixel further right, the 18 characters end at column 159 + shift, which is past the
    // printed text and on the filled page.
    EXPECT_FALSE(ShowsText(pc, 16 + shift, 1, " LEVEL: 7 GOLD: 12", fg, 7)) << shift;
    ExpectSameReading(pc, "text shifted by " + std::to_string(shift));
  }
  // Display memory of noise, and the other page shown, and text mode.
  for (auto& plane : pc.display.planes)
    for (uint8_t& byte : plane) byte = static_cast<uint8_t>(random());
  ExpectSameReading(pc, "noise");
  pc.display.shownPage = PageAux;
  ExpectSameReading(pc, "noise, the other page");
  pc.display.graphicsMode = false;
  ExpectSameReading(pc, "text mode");
  // With both colours 0 the glyphs make no difference; it is enough that the pixels read 0.
  EXPECT_TRUE(ShowsText(pc, 0, 0, "  ", 0, 0));
}

// The screens of a real game, a look now and then from the title into the third level.
class Comparing : public Host {
 public:
  Comparing(AutoplayHost& inner, QuickReading& test) : inner_(inner), test_(test) {}
  uint64_t RunUntil(Machine& m, uint64_t until) override {
    // The counter goes up first, so the comparisons fall on looks 23, 46, 69 and so on, before the
    // inner host moves the machine on.
    if (++looks_ % 23 == 0) test_.ExpectSameReading(m, "look " + std::to_string(looks_));
    // Ends after 240 emulated seconds, or at the first failure, which would otherwise be repeated
    // look after look.
    if (m.clock.now > 240 * PitHz || ::testing::Test::HasFailure()) EndProgram(0);
    return inner_.RunUntil(m, until);
  }
  int looks_ = 0;

 private:
  AutoplayHost& inner_;
  QuickReading& test_;
};

TEST_F(QuickReading, TheScreensOfARealGame) {
  auto m = std::make_unique<Machine>();
  // The machine and the player are both given the folder, so this test can leave the current
  // directory alone.
  m->pictureFolder = DELVORIX_BUILD_DIR;
  // 06:01:07.37 in hundredths of a second: 21667 * 100 + 37 = 2166737. The start time seeds the
  // game, so each run compares the same screens.
  m->clock.startHundredths = (6LL * 3600 + 67) * 100 + 37;
  PlayerOptions options;
  options.pictureFolder = DELVORIX_BUILD_DIR;
  Player player(options);
  AutoplayHost autoplay(player, nullptr);
  Comparing comparing(autoplay, *this);
  m->host = &comparing;
  try {
    RunProgram(*m);
  } catch (const ProgramExit&) {
  }
  // The machine outlives `comparing`, which is destroyed first, and must not keep a pointer to it.
  m->host = nullptr;
  // At least 2001 looks means at least 87 comparisons (2001 / 23).
  EXPECT_GT(comparing.looks_, 2000);
  EXPECT_GT(autoplay.keysPressed(), 100) << "the player never got to play";
}

TEST(ShownRows, TellsAChangeInItsRowsAlone) {
  auto m = std::make_unique<Machine>();
  GraphicsScreen(*m);
  // Both ends belong to the band: rows 10 and 23 must report a change, rows 9 and 24 must not.
  ShownRows band(10, 23);
  EXPECT_TRUE(band.Changed(*m)) << "the first look";
  // Asking also stores what was seen, so the second look at the same screen finds no change.
  EXPECT_FALSE(band.Changed(*m));
  SetPixel(m->display, m->display.shownPage, 639, 9, 5);  // above the band
  SetPixel(m->display, m->display.shownPage, 0, 24, 5);   // below it
  SetPixel(m->display, PageAux, 300, 15, 5);              // on the page not shown
  EXPECT_FALSE(band.Changed(*m));
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 10}, {639, 23}, {333, 17}}) {
    SetPixel(m->display, m->display.shownPage, x, y, 8);  // only the fourth plane
    EXPECT_TRUE(band.Changed(*m)) << x << "," << y;
    EXPECT_FALSE(band.Changed(*m)) << x << "," << y;
  }
  // Outside graphics mode every pixel reads 0, whatever the memory holds.
  m->display.graphicsMode = false;
  EXPECT_TRUE(band.Changed(*m));
  SetPixel(m->display, m->display.shownPage, 100, 12, 3);
  EXPECT_FALSE(band.Changed(*m));
  // The pixels set earlier come back into sight, which is a change although nothing was drawn
  // since the last look.
  m->display.graphicsMode = true;
  EXPECT_TRUE(band.Changed(*m));
}

TEST(ShownRows, ABandPastTheEndOfDisplayMemoryWrapsToItsStart) {
  auto m = std::make_unique<Machine>();
  GraphicsScreen(*m);
  // Row 10 then starts 40 bytes before the end, room for 40 * 8 = 320 of its pixels.
  m->display.shownPage = PlaneBytes - 10 * BytesPerRow - 40;  // row 10 straddles the end
  ShownRows band(5, 15);
  // The first look reports a change in any case, so it is taken here and its answer dropped.
  band.Changed(*m);
  // Row 10's address wraps between its pixels 319 and 320.
  for (const int x : {0, 319, 320, 639}) {
    SetPixel(m->display, m->display.shownPage, x, 10, 2);
    EXPECT_TRUE(band.Changed(*m)) << x;
  }
  SetPixel(m->display, m->display.shownPage, 5, 15, 2);  // past the wrap
  EXPECT_TRUE(band.Changed(*m));
  EXPECT_FALSE(band.Changed(*m));
}

// ---------------------------------------------------------------------------------------------
// The plain push search: steps from the column and row, a fresh start for every block.

int PlainStep(int cell, Dir d) {
  const int col = ColOf(cell) + DirStep[d].dCol, row = RowOf(cell) + DirStep[d].dRow;
  // Columns and rows count from 1. A step left from column 1 gives column 0 and so -1, which
  // callers must test for before using the result as an index.
  if (col < 1 || col > BoardColumns || row < 1 || row > BoardRows) return -1;
  return CellAt(col, row);
}

// Walks from each shooter in every direction to the edge or to the first Cell that stops a shot.
// That Cell is marked too, since it is set before the test. A shooter's own Cell is marked only if
// another's line reaches it.
CellSet PlainLines(const Grid& g, const Overlay& o, const std::vector<int>& shooters) {
  CellSet lines;
  for (int s : shooters)
    for (Dir d : Dirs)
      for (int c = PlainStep(s, d); c >= 0; c = PlainStep(c, d)) {
        lines.set(c);
        if (StopsShot(o.At(g, c))) break;
      }
  return lines;
}

// For each block, a breadth-first search over pairs of man's Cell and block's Cell, one step of
// the man per level. The best push over all blocks is kept. BestPush has to give the same plan, so
// the order of blocks and directions and the handling of ties here are part of what is tested.
PushPlan PlainBestPush(const Grid& g, int man, const std::vector<int>& blocks,
                       const Danger& danger, const PushSearch& search,
                       const std::function<double(int, int)>& gain) {
  // `parent` is an index into nodes, -1 for the start, and `dir` is the step that led here from
  // it. The other two count from the start.
  struct Node {
    int parent, dir, pushes, moves;
  };
  PushPlan best;
  const CellSet hotNow = PlainLines(g, Overlay{}, danger.now);
  for (int block : blocks) {
    // Holds the index of a pair's node, or -1 while the pair is unreached.
    std::vector<int> seen(CellCount * CellCount, -1);
    std::vector<Node> nodes{{-1, 0, 0, 0}};
    std::queue<int> open;
    // With 240 Cells, man 5 and block 7 give 5 * 240 + 7 = 1207; dividing by 240 gives back 5,
    // remainder 7.
    const auto key = [](int m, int b) { return m * CellCount + b; };
    seen[key(man, block)] = 0;
    open.push(key(man, block));
    while (!open.empty()) {
      const int k = open.front();
      open.pop();
      const int id = seen[k];
      const Node node = nodes[id];
      const int m = k / CellCount, b = k % CellCount;
      if (node.moves >= search.maxMoves) continue;
      const Overlay moved{{block, Kind::Empty}, {b, Kind::Block}};
      for (Dir d : Dirs) {
        const int next = PlainStep(m, d);
        if (next < 0) continue;
        int nb = b, pushes = node.pushes;
        if (next == b) {
          // Stepping onto the block pushes it, which needs an Empty Cell behind it. The man's
          // starting Cell stays Kind::Man in the grid throughout, so he may walk over it but never
          // push a block onto it.
          const int beyond = PlainStep(b, d);
          if (beyond < 0 || moved.At(g, beyond) != Kind::Empty || pushes >= search.maxPushes)
            continue;
          nb = beyond;
          ++pushes;
        } else if (moved.At(g, next) != Kind::Empty && moved.At(g, next) != Kind::Man) {
          continue;
        }
        // A moved block opens some lines of fire and closes others, so the step is judged by the
        // lines as they are after the push.
        const CellSet hot =
            nb == block ? hotNow
                        : PlainLines(g, Overlay{{block, Kind::Empty}, {nb, Kind::Block}}, danger.now);
        if (hot.test(next)) continue;
        const int nk = key(next, nb);
        // The first arrival took the fewest moves and is kept, even if a later one would have used
        // fewer pushes.
        if (seen[nk] >= 0) continue;
        seen[nk] = static_cast<int>(nodes.size());
        nodes.push_back({id, d, pushes, node.moves + 1});
        open.push(nk);
        // Walking leaves the block where it is, so only a push can give a new result to rate.
        if (nb == b) continue;
        const double worth = gain(block, nb);
        // A gain of 2 reached in 5 moves at a weight of 0.1 is worth 2 - 0.5 = 1.5.
        const double value = worth - search.costWeight * (node.moves + 1);
        // The strict comparison leaves a tie with the plan found first.
        if (worth >= search.minGain && (!best.found || value > best.value)) {
          best.found = true;
          best.block = block;
          best.blockTo = nb;
          best.cost = node.moves + 1;
          best.value = value;
          best.moves.clear();
          // Follows the parents back to the start, whose own `dir` is no move, and so collects the
          // moves last to first.
          for (int at = seen[nk]; nodes[at].parent >= 0; at = nodes[at].parent)
            best.moves.push_back(static_cast<Dir>(nodes[at].dir));
          std::reverse(best.moves.begin(), best.moves.end());
        }
      }
    }
  }
  return best;
}

// A Board of random pieces with a man, some creatures and a few idle hazards on it.
struct RandomBoard {
  Grid g{};
  int man = -1;
  // Creatures and hazards are both Kind::Solid in the grid; only these lists tell them apart.
  std::vector<int> blocks, creatures, hazards;
};

// `blockShare` is a percentage, and the next 8 per cent become gold. At 12, rolls 0 to 11 give a
// block, 12 to 19 gold and the rest an empty Cell.
RandomBoard MakeBoard(std::mt19937& random, int blockShare) {
  RandomBoard b;
  for (Kind& k : b.g) {
    const int roll = static_cast<int>(random() % 100);
    k = roll < blockShare ? Kind::Block : roll < blockShare + 8 ? Kind::Gold : Kind::Empty;
  }
  // Draws until it hits an empty Cell, so it would not return on a full Board. The highest share
  // used here, 44, still leaves about half the Cells empty.
  const auto place = [&](Kind kind) {
    int c;
    do c = static_cast<int>(random() % CellCount);
    while (b.g[c] != Kind::Empty);
    b.g[c] = kind;
    return c;
  };
  b.man = place(Kind::Man);
  // One or two creatures, never none: the lines-of-fire test takes shooters.front() without
  // checking. `n` is drawn once, before the loop.
  for (int i = 0, n = 1 + static_cast<int>(random() % 2); i < n; ++i)
    b.creatures.push_back(place(Kind::Solid));
  for (int i = 0, n = static_cast<int>(random() % 3); i < n; ++i)
    b.hazards.push_back(place(Kind::Solid));
  // Only the first ten blocks are offered for pushing. Any others stay on the Board as obstacles.
  for (int c = 0; c < CellCount; ++c)
    if (b.g[c] == Kind::Block && b.blocks.size() < 10) b.blocks.push_back(c);
  return b;
}

TEST(QuickSearch, StepsAsTheColumnAndRowSay) {
  for (int cell = 0; cell < CellCount; ++cell)
    for (Dir d : Dirs) EXPECT_EQ(Step(cell, d), PlainStep(cell, d)) << cell << " " << d;
}

TEST(QuickSearch, PushPlansAsASearchFromNothingFindsThem) {
  std::mt19937 random(11);
  PushSpace space;  // one for all: nothing of a search may be left for the next
  int found = 0;
  for (int round = 0; round < 150; ++round) {
    const RandomBoard b = MakeBoard(random, 12 + round % 20);
    const Danger danger = DangerOf(b.g, b.creatures, b.hazards, {});
    double before = 0;
    for (int k : b.creatures) before += Freedom(b.g, Overlay{}, k);
    // The gain is the freedom the creatures lose by the push, plus a small extra that depends on
    // the target: Cell 9 adds 2 * 0.125 = 0.25.
    const auto gain = [&](int from, int to) {
      const Overlay moved{{from, Kind::Empty}, {to, Kind::Block}};
      double after = 0;
      for (int k : b.creatures) after += Freedom(b.g, moved, k);
      return before - after + (to % 7) * 0.125;  // ties and near-ties among places
    };
    PushSearch search;
    // The cycles of 20, 25 and 3 line up again only after 300 rounds, so no two of the 150 share
    // the same mix of settings.
    search.maxMoves = 10 + round % 25;
    search.maxPushes = 1 + round % 3;
    const PushPlan quick = BestPush(b.g, b.man, b.blocks, danger, search, gain, space);
    const PushPlan plain = PlainBestPush(b.g, b.man, b.blocks, danger, search, gain);
    ASSERT_EQ(quick.found, plain.found) << "round " << round;
    found += quick.found;
    EXPECT_EQ(quick.block, plain.block) << "round " << round;
    EXPECT_EQ(quick.blockTo, plain.blockTo) << "round " << round;
    EXPECT_EQ(quick.cost, plain.cost) << "round " << round;
    // Compared exactly, so both searches must arrive at the very same double.
    EXPECT_EQ(quick.value, plain.value) << "round " << round;
    EXPECT_EQ(quick.moves, plain.moves) << "round " << round;
  }
  EXPECT_GT(found, 50) << "too few Boards where a push was worth it to tell anything";
}

// The plain count of a creature's room: a search Cell by Cell, each adding 0.6 to the power of
// its distance less one.
double PlainFreedom(const Grid& g, const Overlay& o, int cell) {
  std::array<int, CellCount> depth;
  depth.fill(-1);
  std::queue<int> open;
  // The creature's own Cell has depth 0 and adds nothing to the total.
  depth[cell] = 0;
  open.push(cell);
  double total = 0;
  while (!open.empty()) {
    const int c = open.front();
    open.pop();
    if (depth[c] >= FreedomReach) continue;
    for (Dir d : Dirs) {
      const int n = PlainStep(c, d);
      if (n < 0 || depth[n] >= 0) continue;
      if (o.At(g, n) != Kind::Empty && o.At(g, n) != Kind::Man) continue;
      depth[n] = depth[c] + 1;
      // Neighbours count 1, Cells two steps away 0.6, three steps 0.36. The queue yields the
      // distances in rising order and equal distances add equal terms, so the order of directions
      // cannot alter the sum, not even in its last bit.
      total += std::pow(0.6, depth[n] - 1);
      open.push(n);
    }
  }
  return total;
}

TEST(QuickSearch, LinesOfFireAsAStepByStepWalkAlongThem) {
  std::mt19937 random(3);
  for (int round = 0; round < 200; ++round) {
    const RandomBoard b = MakeBoard(random, 5 + round % 40);
    std::vector<int> shooters = b.creatures;
    shooters.insert(shooters.end(), b.hazards.begin(), b.hazards.end());
    // The two Cells may hold anything and may even be the same one.
    const int a = static_cast<int>(random() % CellCount), c = static_cast<int>(random() % CellCount);
    // A block pushed, then the same Cell changed again: the later change counts.
    const Overlay o = Overlay{{a, Kind::Empty}, {c, Kind::Block}}.With(c, Kind::Empty);
    EXPECT_EQ(LinesOf(b.g, o, shooters), PlainLines(b.g, o, shooters)) << "round " << round;
    CellSet one;
    // MarkLines writes into the set it is handed, so `one` starts out empty.
    MarkLines(b.g, o, shooters.front(), one);
    EXPECT_EQ(one, PlainLines(b.g, o, {shooters.front()})) << "round " << round;
  }
}

TEST(QuickSearch, FreedomToTheLastBitAsACellByCellSearch) {
  std::mt19937 random(5);
  for (int round = 0; round < 300; ++round) {
    const RandomBoard b = MakeBoard(random, 5 + round % 40);
    // Built once for the Board and then asked about several overlays, none of which may affect the
    // next answer.
    const Freedoms freedoms(b.g);
    for (int k : b.creatures) {
      // The block moved somewhere near, and a later change of the same Cell over an earlier.
      const int from = b.blocks.empty() ? 0 : b.blocks[round % b.blocks.size()];
      const int to = static_cast<int>(random() % CellCount);
      const Overlay moved = Overlay{{from, Kind::Empty}, {to, Kind::Block}}.With(to, Kind::Empty);
      for (const Overlay& o : {Overlay{}, Overlay{{from, Kind::Empty}, {to, Kind::Block}}, moved}) {
        EXPECT_EQ(freedoms.Of(o, k), PlainFreedom(b.g, o, k)) << "round " << round;
        EXPECT_EQ(Freedom(b.g, o, k), PlainFreedom(b.g, o, k)) << "round " << round;
      }
    }
  }
}

TEST(QuickSearch, FreedomCountsFartherCellsLessAsPowersDo) {
  // An open Board: every Cell up to seven steps away counts 0.6 to the power of its distance
  // less one; a creature in the corner reaches 2 + 3 + ... + 8 of them.
  Grid open{};
  double want = 0;
  // From the corner, depth + 1 Cells lie at each distance, as 12 rows and 20 columns are too many
  // to cut this short within seven steps.
  for (int depth = 1; depth <= 7; ++depth) want += (depth + 1) * std::pow(0.6, depth - 1);
  // Multiplying here rounds differently from adding Cell by Cell, so this check allows for the
  // last bits.
  EXPECT_DOUBLE_EQ(Freedom(open, Overlay{}, CellAt(1, 1)), want);
  Grid boxed{};
  for (Dir d : Dirs) boxed[Step(CellAt(5, 5), d)] = Kind::Block;
  EXPECT_EQ(Freedom(boxed, Overlay{}, CellAt(5, 5)), 0);
}

TEST(Recent, KeepsTheLastAnswersAndForgetsTheOldest) {
  Recent<std::vector<int>, int, 2> recent;
  EXPECT_EQ(recent.Find({1}), nullptr);
  recent.Keep({1}, 10);
  recent.Keep({2}, 20);
  ASSERT_NE(recent.Find({1}), nullptr);
  EXPECT_EQ(*recent.Find({1}), 10);
  EXPECT_EQ(*recent.Find({2}), 20);
  EXPECT_EQ(recent.Find({1, 2}), nullptr) << "only the very same question";
  // Only two answers fit. {1} is both the first one kept and the one not asked for the longest, so
  // the test holds for either meaning of oldest.
  recent.Keep({3}, 30);
  EXPECT_EQ(recent.Find({1}), nullptr) << "the oldest goes";
  EXPECT_EQ(*recent.Find({2}), 20);
  EXPECT_EQ(*recent.Find({3}), 30);
}

}  // namespace
