#include "autoplay/paths.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <queue>

namespace {

constexpr int FreedomDepth = FreedomReach;
constexpr double FreedomFall = 0.6;  // each Cell farther away counts this much less

// FreedomFall to the powers 0 .. FreedomDepth - 1, as std::pow gives them.
const std::array<double, FreedomDepth>& FreedomWeights() {
  static const std::array<double, FreedomDepth> weights = [] {
    std::array<double, FreedomDepth> w{};
    for (int k = 0; k < FreedomDepth; ++k) w[k] = std::pow(FreedomFall, k);
    return w;
  }();
  return weights;
}

Kind KindOf(Seen s) {
  switch (s) {
    case Seen::Empty:
      return Kind::Empty;
    case Seen::Man:
      return Kind::Man;
    case Seen::Gold:
      return Kind::Gold;
    case Seen::Block:
      return Kind::Block;
    case Seen::Exit:
      return Kind::Exit;
    case Seen::Bonus:
      return Kind::Bonus;
    case Seen::Creature:
    case Seen::HazardIdle:
    case Seen::HazardFire:
      return Kind::Solid;
    case Seen::Other:
      break;
  }
  return Kind::Other;
}

}  // namespace

Grid GridOf(const BoardView& view) {
  Grid g{};
  for (int c = 0; c < CellCount; ++c) g[c] = KindOf(view[c]);
  return g;
}

namespace {

// Every Cell's neighbour in each direction, worked out once: the searches step millions of
// times a game.
using Neighbours = std::array<std::array<int16_t, DirStep.size()>, CellCount>;
constexpr Neighbours NeighbourTable = [] {
  Neighbours t{};
  for (int cell = 0; cell < CellCount; ++cell)
    for (size_t d = 0; d < DirStep.size(); ++d) {
      const int col = ColOf(cell) + DirStep[d].dCol, row = RowOf(cell) + DirStep[d].dRow;
      t[cell][d] = static_cast<int16_t>(OnBoard(col, row) ? CellAt(col, row) : -1);
    }
  return t;
}();

}  // namespace

int Step(int cell, Dir d) { return NeighbourTable[cell][d]; }

// Man, Bonus and Solid let a shot pass, so a creature does not shield what stands behind it.
bool StopsShot(Kind k) { return k == Kind::Gold || k == Kind::Exit || k == Kind::Block; }

bool Walkable(Kind k) {
  return k == Kind::Empty || k == Kind::Gold || k == Kind::Bonus || k == Kind::Exit;
}

namespace {

void MarkLinesOn(const Grid& g, int from, CellSet& into) {
  for (Dir d : Dirs)
    for (int c = Step(from, d); c >= 0; c = Step(c, d)) {
      into[c] = true;  // (no bounds check: c is a Cell)
      if (StopsShot(g[c])) break;
    }
}

}  // namespace

void MarkLines(const Grid& g, const Overlay& o, int from, CellSet& into) {
  MarkLinesOn(o.Applied(g), from, into);
}

CellSet LinesOf(const Grid& g, const Overlay& o, const std::vector<int>& shooters) {
  CellSet lines;
  if (shooters.empty()) return lines;
  const Grid changed = o.Applied(g);
  for (int s : shooters) MarkLinesOn(changed, s, lines);
  return lines;
}

bool Exposed(const Grid& g, const Overlay& o, int cell, const std::vector<int>& shooters) {
  const int col = ColOf(cell), row = RowOf(cell);
  for (int s : shooters) {
    if (s == cell) return true;
    const int sc = ColOf(s), sr = RowOf(s);
    if (sc != col && sr != row) continue;
    // The signs give a unit step towards the Cell: from column 3 to column 7 in one row, columns
    // 4, 5 and 6 are tested. The target is left out, since a shot reaches the Cell that stops it.
    const int dc = (col > sc) - (col < sc), dr = (row > sr) - (row < sr);
    bool clear = true;
    for (int c = sc + dc, r = sr + dr; c != col || r != row; c += dc, r += dr)
      if (StopsShot(o.At(g, CellAt(c, r)))) {
        clear = false;
        break;
      }
    if (clear) return true;
  }
  return false;
}

std::vector<int> Danger::AtStep(const Grid& g, const Overlay& o) const {
  std::vector<int> cells = hazards;
  for (int c : creatures) {
    cells.push_back(c);
    for (Dir d : Dirs) {
      const int n = Step(c, d);
      // A creature can step only into a Cell that is empty under `o`, so a block pushed beside it
      // takes away a possible firing place.
      if (n >= 0 && o.At(g, n) == Kind::Empty) cells.push_back(n);
    }
  }
  return cells;
}

Danger DangerOf(const Grid& g, const std::vector<int>& creatures, const std::vector<int>& hazards,
                const std::vector<int>& firing) {
  Danger d;
  d.creatures = creatures;
  d.hazards = hazards;
  d.firing = firing;
  d.now = firing;
  d.now.insert(d.now.end(), creatures.begin(), creatures.end());
  // Comes last, because AtStep reads the hazards and creatures stored above.
  d.atStep = d.AtStep(g, Overlay{});
  return d;
}

Route Walk(const Grid& g, int from, const CellSet& goals, const Danger& danger,
           const WalkCosts& costs) {
  const Overlay none{};
  const CellSet hotNow = LinesOf(g, none, danger.now);
  const CellSet hotStep = LinesOf(g, none, danger.atStep);
  constexpr int Far = 1 << 30;
  std::array<int, CellCount> dist;
  dist.fill(Far);
  std::array<int16_t, CellCount> parent{};
  std::array<Dir, CellCount> via{};
  using Item = std::pair<int, int>;
  std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
  dist[from] = 0;
  open.push({0, from});
  Route route;
  while (!open.empty()) {
    const auto [d, cell] = open.top();
    open.pop();
    if (d != dist[cell]) continue;
    if (goals[cell] && cell != from) {
      route.found = true;
      route.cost = d;
      route.target = cell;
      for (int c = cell; c != from; c = parent[c]) route.moves.push_back(via[c]);
      std::reverse(route.moves.begin(), route.moves.end());
      return route;
    }
    for (Dir dir : Dirs) {
      const int next = Step(cell, dir);
      if (next < 0) continue;
      int cost = 1;
      const Kind k = g[next];
      if (Walkable(k)) {
        if (k == Kind::Bonus && !costs.bonuses) continue;
        if (hotNow[next]) continue;
        if (hotStep[next]) cost += costs.risky;
      } else if (k == Kind::Block && costs.pushes) {
        const int beyond = Step(next, dir);
        if (beyond < 0 || (g[beyond] != Kind::Empty && g[beyond] != Kind::Bonus)) continue;
        const Overlay pushed{{next, Kind::Man}, {beyond, Kind::Block}};
        if (Exposed(g, pushed, next, danger.now)) continue;
        cost += costs.push;
        if (Exposed(g, pushed, next, danger.AtStep(g, pushed))) cost += costs.risky;
      } else {
        continue;
      }
      if (d + cost < dist[next]) {
        dist[next] = d + cost;
        parent[next] = static_cast<int16_t>(cell);
        via[next] = dir;
        open.push({d + cost, next});
      }
    }
  }
  return route;
}

namespace {

int Distance(int a, int b) { return std::abs(ColOf(a) - ColOf(b)) + std::abs(RowOf(a) - RowOf(b)); }

}  // namespace

PushPlan BestPush(const Grid& g, int man, const std::vector<int>& blocks, const Danger& danger,
                  const PushSearch& search, const std::function<double(int, int)>& gain,
                  PushSpace& space) {
  using Node = PushSpace::Node;
  PushPlan best;
  // The pairs are numbered with the block's Cell first, so that those of one place of the
  // block lie together.
  const auto key = [](int m, int b) { return b * CellCount + m; };
  std::vector<int32_t>& seen = space.seen;
  std::vector<Node>& nodes = space.nodes;
  seen.resize(CellCount * CellCount, -1);
  space.freeWith.resize(CellCount);
  const CellSet hotNow = LinesOf(g, Overlay{}, danger.now);
  for (int block : blocks) {
    // Only the pairs the last search reached are cleared, far fewer than all of them.
    for (const Node& n : nodes) seen[key(n.man, n.block)] = -1;
    nodes.clear();
    // The Board without this block; where it stands during the search is the node's.
    Grid without = g;
    without[block] = Kind::Empty;
    CellSet open;  // where the man may walk, the block aside
    for (int c = 0; c < CellCount; ++c)
      open[c] = without[c] == Kind::Empty || without[c] == Kind::Man;
    // For each place of the block, worked out once: the Cells the man may walk into with the
    // block there, out of every line of fire.
    std::array<int8_t, CellCount> freeReady{};
    auto freeWith = [&](int at) -> const CellSet& {
      if (!freeReady[at]) {
        const CellSet hot =
            at == block ? hotNow
                        : LinesOf(g, Overlay{{block, Kind::Empty}, {at, Kind::Block}}, danger.now);
        CellSet& free = space.freeWith[at];
        free = open & ~hot;
        free[at] = false;
        freeReady[at] = 1;
      }
      return space.freeWith[at];
    };
    std::array<double, CellCount> worth;
    std::array<int8_t, CellCount> worthReady{};
    // The places this block can reach: empty Cells, no farther than a Cell a push.
    std::vector<int>& places = space.places;
    places.clear();
    for (int c = 0; c < CellCount; ++c)
      if (without[c] == Kind::Empty && Distance(c, block) <= search.maxPushes) places.push_back(c);
    const bool anywhere = !places.empty();
    // The most any of them is worth, worked out when first needed: only once a plan is in hand.
    double most = 0;
    bool mostKnown = false;
    const auto mostWorth = [&] {
      if (!mostKnown) {
        for (int c : places) {
          if (!worthReady[c]) {
            worth[c] = gain(block, c);
            worthReady[c] = 1;
          }
          if (c == places.front() || worth[c] > most) most = worth[c];
        }
        mostKnown = true;
      }
      return most;
    };
    // A plan is only taken over by a better one, and a place costs at least a move more than
    // the node it is reached from (the queue goes by moves): once even the most a place can be
    // worth, so far on, is no better than the plan in hand, nothing further in this search is.
    const auto beyondReach = [&](int moves) {
      return best.found && best.value >= mostWorth() - search.costWeight * (moves + 1);
    };
    if (!anywhere || beyondReach(0)) continue;
    nodes.push_back({-1, 0, 0, 0, static_cast<int16_t>(man), static_cast<int16_t>(block)});
    seen[key(man, block)] = 0;
    for (size_t id = 0; id < nodes.size(); ++id) {
      const Node node = nodes[id];
      const int m = node.man, b = node.block;
      if (node.moves >= search.maxMoves) continue;
      if (beyondReach(node.moves)) break;
      const CellSet& free = freeWith(b);
      for (Dir d : Dirs) {
        const int next = Step(m, d);
        if (next < 0) continue;
        int nb = b;
        uint8_t pushes = node.pushes;
        if (next == b) {
          // A push: the Cell beyond must be empty, and the man safe where the block stood.
          const int beyond = Step(b, d);
          if (beyond < 0 || without[beyond] != Kind::Empty || pushes >= search.maxPushes)
            continue;
          if (!freeWith(beyond)[next]) continue;
          nb = beyond;
          ++pushes;
        } else if (!free[next]) {
          continue;
        }
        const int32_t nk = key(next, nb);
        if (seen[nk] >= 0) continue;
        // Listed before it is marked: what is marked, the next search finds to clear.
        nodes.push_back({static_cast<int32_t>(id), static_cast<uint8_t>(d), pushes,
                         static_cast<uint16_t>(node.moves + 1), static_cast<int16_t>(next),
                         static_cast<int16_t>(nb)});
        seen[nk] = static_cast<int32_t>(nodes.size() - 1);
        if (nb == b) continue;
        // A new place for the block: what is it worth, and is it the best so far?
        if (!worthReady[nb]) {
          worth[nb] = gain(block, nb);
          worthReady[nb] = 1;
        }
        const int cost = node.moves + 1;
        const double value = worth[nb] - search.costWeight * cost;
        if (worth[nb] >= search.minGain && (!best.found || value > best.value)) {
          best.found = true;
          best.block = block;
          best.blockTo = nb;
          best.cost = cost;
          best.value = value;
          best.moves.clear();
          for (int32_t at = seen[nk]; nodes[at].parent >= 0; at = nodes[at].parent)
            best.moves.push_back(static_cast<Dir>(nodes[at].dir));
          std::reverse(best.moves.begin(), best.moves.end());
        }
      }
    }
  }
  return best;
}

namespace {

bool Roams(Kind k) { return k == Kind::Empty || k == Kind::Man; }

}  // namespace

double Freedom(const Grid& g, const Overlay& o, int cell) { return Freedoms(g).Of(o, cell); }

Freedoms::Freedoms(const Grid& g) {
  for (int c = 0; c < CellCount; ++c)
    open_[c / BoardColumns] |= static_cast<uint32_t>(Roams(g[c])) << (c % BoardColumns);
}

// A search outwards, ring by ring: each Cell met adds its ring's weight, the nearer rings first.
// Within a ring every Cell adds the same weight, so the sum comes out as a search Cell by Cell
// gives it, to the last bit.
double Freedoms::Of(const Overlay& o, int cell) const {
  Rows open = open_;
  for (size_t i = o.changes.size(); i-- > 0;) {  // the later change of a Cell is the first
    const Change& change = o.changes[i];
    if (change.cell < 0) continue;
    const uint32_t bit = 1u << (change.cell % BoardColumns);
    uint32_t& row = open[change.cell / BoardColumns];
    row = Roams(change.kind) ? row | bit : row & ~bit;
  }
  Rows reached{}, ring{};
  reached[cell / BoardColumns] = ring[cell / BoardColumns] = 1u << (cell % BoardColumns);
  const auto& weights = FreedomWeights();
  double total = 0;
  for (int depth = 1; depth <= FreedomDepth; ++depth) {
    Rows next{};
    bool any = false;
    for (int r = 0; r < BoardRows; ++r) {
      // A step past the last column finds no open Cell: a row holds only its own.
      uint32_t around = ring[r] << 1 | ring[r] >> 1;
      if (r > 0) around |= ring[r - 1];
      if (r + 1 < BoardRows) around |= ring[r + 1];
      next[r] = around & open[r] & ~reached[r];
      reached[r] |= next[r];
      for (uint32_t left = next[r]; left != 0; left &= left - 1) total += weights[depth - 1];
      any = any || next[r] != 0;
    }
    if (!any) break;
    ring = next;
  }
  return total;
}

// Stricter than Freedom: the man beside the Cell closes that side here, though Freedom walks
// through him.
bool Boxed(const Grid& g, const Overlay& o, int cell) {
  for (Dir d : Dirs) {
    const int n = Step(cell, d);
    if (n >= 0 && o.At(g, n) == Kind::Empty) return false;
  }
  return true;
}
