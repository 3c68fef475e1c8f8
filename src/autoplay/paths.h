#pragma once
#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <vector>

#include "autoplay/screen.h"
#include "board/geometry.h"

// The Board as the player plans on it, and the searches over it: lines of fire, the shortest
// safe walk, and the pushes that bring one block somewhere.

enum class Kind : uint8_t { Empty, Man, Gold, Block, Exit, Bonus, Solid, Other };
using Grid = std::array<Kind, CellCount>;
using CellSet = std::bitset<CellCount>;

// The Board's four directions, in the order the searches try them (ties go up, down, left, right).
using Dir = Direction;
constexpr std::array<Dir, 4> Dirs{DirUp, DirDown, DirLeft, DirRight};

Grid GridOf(const BoardView& view);
// The Cell one step away, or -1 past the Board's edge.
int Step(int cell, Dir d);
bool StopsShot(Kind k);  // gold, the exit and blocks end a line of fire
bool Walkable(Kind k);   // what the man steps into without pushing

// A few Cells that differ from the grid: a move or a push looked at before it is made, a
// creature's possible step. A later change of the same Cell wins.
struct Change {
  int cell = -1;
  Kind kind = Kind::Empty;
};
struct Overlay {
  std::array<Change, 4> changes{};
  Overlay() = default;
  Overlay(Change a, Change b) : changes{a, b, Change{}, Change{}} {}
  Overlay With(int cell, Kind kind) const {
    Overlay o;
    o.changes[0] = {cell, kind};
    for (size_t i = 1; i < changes.size(); ++i) o.changes[i] = changes[i - 1];
    return o;
  }
  Kind At(const Grid& g, int cell) const {
    for (const Change& c : changes)
      if (c.cell == cell) return c.kind;
    return g[cell];
  }
  // The grid with the changes made: for a search that looks at many Cells.
  Grid Applied(const Grid& g) const {
    Grid changed = g;
    for (size_t i = changes.size(); i-- > 0;)  // the later change of a Cell is the first
      if (changes[i].cell >= 0) changed[changes[i].cell] = changes[i].kind;
    return changed;
  }
};

// Every Cell that a shot from `from` reaches: along its row and column up to and including the
// first Cell that stops it.
void MarkLines(const Grid& g, const Overlay& o, int from, CellSet& into);
CellSet LinesOf(const Grid& g, const Overlay& o, const std::vector<int>& shooters);
// Whether a shot from one of `shooters` reaches `cell`.
bool Exposed(const Grid& g, const Overlay& o, int cell, const std::vector<int>& shooters);

// Who may shoot: now (creatures, firing hazards), and at the next timed step (every hazard,
// every Cell a creature may have stepped to).
struct Danger {
  std::vector<int> now;
  std::vector<int> firing;  // hazards not showing their idle picture
  std::vector<int> atStep;  // with the Board as it is
  std::vector<int> hazards, creatures;
  bool operator==(const Danger&) const = default;
  // Who may shoot at the next step with the Board changed by `o`.
  std::vector<int> AtStep(const Grid& g, const Overlay& o) const;
};
Danger DangerOf(const Grid& g, const std::vector<int>& creatures, const std::vector<int>& hazards,
                const std::vector<int>& firing);

struct Route {
  bool found = false;
  int cost = 0;
  int target = -1;
  std::vector<Dir> moves;
};

struct WalkCosts {
  int risky = 3;  // a Cell under fire at the next step
  int push = 3;   // a push moves the Board under the plan
  bool pushes = true;
  bool bonuses = true;
  bool operator==(const WalkCosts&) const = default;
};

// Cheapest walk from `from` to one of `goals`, through Cells no shot reaches now.
Route Walk(const Grid& g, int from, const CellSet& goals, const Danger& danger,
           const WalkCosts& costs);

// Pushes that bring one block somewhere, found by a search over the man's and the block's Cells.
struct PushPlan {
  bool found = false;
  int block = -1;
  int blockTo = -1;
  int cost = 0;
  double value = 0;
  std::vector<Dir> moves;
};
struct PushSearch {
  int maxMoves = 30;
  int maxPushes = 3;
  double costWeight = 0.02;
  double minGain = 0.25;
  bool operator==(const PushSearch&) const = default;
};
// The push search's working memory, kept from one search to the next: a quarter megabyte
// that would otherwise be asked of the system and cleared for every search.
struct PushSpace {
  // A pair of the man's and the block's Cells reached, and how.
  struct Node {
    int32_t parent;
    uint8_t dir;
    uint8_t pushes;
    uint16_t moves;
    int16_t man, block;
  };
  std::vector<int32_t> seen;  // the node that reached each pair, or -1
  std::vector<Node> nodes;    // the pairs reached, in order: the search's queue
  std::vector<CellSet> freeWith;  // for each place of the block: where the man may walk
  std::vector<int> places;        // where the block may end up
};
// `gain(block, to)`: what moving that block there is worth. The best plan over `blocks`.
PushPlan BestPush(const Grid& g, int man, const std::vector<int>& blocks, const Danger& danger,
                  const PushSearch& search, const std::function<double(int, int)>& gain,
                  PushSpace& space);

// How freely a creature at `cell` can roam: each empty Cell it can reach in up to FreedomReach
// steps counts less the farther it lies; 0 when all four sides are closed. A change farther
// away than FreedomReach Cells (counted along the row and the column) changes nothing of it.
constexpr int FreedomReach = 7;
double Freedom(const Grid& g, const Overlay& o, int cell);
// The same for many changes of one grid, which is looked at once.
class Freedoms {
 public:
  explicit Freedoms(const Grid& g);
  double Of(const Overlay& o, int cell) const;

 private:
  using Rows = std::array<uint32_t, BoardRows>;  // a row's Cells as bits, column 1 lowest
  Rows open_{};                                  // where a creature may roam
};
// Whether all four sides are closed (edges, and anything that is not empty).
bool Boxed(const Grid& g, const Overlay& o, int cell);
