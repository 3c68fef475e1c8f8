#include "autoplay/strategy.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "pc/clock.h"

namespace {

constexpr uint64_t Tick = CyclesPerTick;
constexpr uint64_t Second = PitHz;

// Creatures on each level at its start (index 0 unused).
constexpr std::array<int, 11> CreaturesOnLevel{0, 1, 0, 2, 0, 2, 2, 1, 2, 2, 2};
constexpr std::array<bool, 11> HazardLevel{false, false, true,  false, true, false,
                                           false, true,  false, false, true};

constexpr int GoldPieces = 12;
constexpr uint64_t ExitBlink = 22 * Tick;   // four times blank and shown, 5 ticks each
constexpr uint64_t DeathBlink = 21 * Tick;  // five times 4 ticks
constexpr uint64_t KeyPatience = 40 * Tick;
constexpr uint64_t RemovalPatience = 6 * Second;  // the removal's box and its waits
constexpr uint64_t StallBeforeDaring = 40 * Second;
constexpr uint64_t GraveBlink = 2 * Second;  // a dying creature blinks for about a second
constexpr uint64_t HazardProof = 8 * Tick;   // a shot's flames pass in 4 ticks a Cell
constexpr uint64_t StuckBeforeRemoving = 5 * Second;
constexpr int RemoveCost = 3000;
constexpr int BonusDetour = 3;  // a bonus is worth a few steps more than the nearest gold
constexpr int TrapBlocks = 10;  // blocks looked at for each plan, the nearest to a creature
constexpr int TrapReach = 12;
constexpr double KillBonus = 5;
constexpr int StandbyNear = 3, StandbyFar = 6;
constexpr int SurviveMoves = 6;  // moves the man surely makes between two steps
constexpr int SafeSearch = 6;

// The Board as letters, for the log.
std::string Picture(const Grid& g) {
  std::string text;
  for (int row = 1; row <= BoardRows; ++row) {
    for (int col = 1; col <= BoardColumns; ++col)
      text += ".MGBE$X?"[static_cast<int>(g[CellAt(col, row)])];
    text += '\n';
  }
  return text;
}

constexpr int Far = 1 << 20;

// Moves from `from` to a Cell that no shot at the next step reaches, through Cells that no shot
// reaches now, with the Board changed by `o`; Far when there is none.
int EscapeMoves(const Grid& g, const Overlay& o, int from, const Danger& danger) {
  const CellSet hotNow = LinesOf(g, o, danger.now);
  const CellSet hotStep = LinesOf(g, o, danger.AtStep(g, o));
  if (!hotStep[from]) return 0;
  const Grid changed = o.Applied(g);
  std::array<int, CellCount> moves;
  moves.fill(Far);
  std::array<int, CellCount> queue;  // filled before it is read
  int head = 0, tail = 0;
  moves[from] = 0;
  queue[tail++] = from;
  while (head < tail) {
    const int c = queue[head++];
    for (Dir d : Dirs) {
      const int n = Step(c, d);
      if (n < 0 || moves[n] != Far || hotNow[n]) continue;
      const Kind k = changed[n];
      if (!Walkable(k) && k != Kind::Man) continue;
      moves[n] = moves[c] + 1;
      if (!hotStep[n]) return moves[n];
      queue[tail++] = n;
    }
  }
  return Far;
}

// Whether the man at `cell`, out of every line at the coming step, can still get out of the
// way at the step after, wherever a creature steps to.
bool Survivable(const Grid& g, const Overlay& o, int cell, const Danger& danger) {
  Danger next = danger;
  for (size_t k = 0; k < danger.creatures.size(); ++k) {
    const int from = danger.creatures[k];
    std::array<int, 5> spots{from, -1, -1, -1, -1};
    for (Dir d : Dirs) {
      const int n = Step(from, d);
      if (n >= 0 && n != cell && o.At(g, n) == Kind::Empty)
        spots[d] = n;  // spots[0] is where it stands
    }
    for (int spot : spots) {
      if (spot < 0) continue;
      next.creatures = danger.creatures;
      next.creatures[k] = spot;
      // After a step any hazard may be firing.
      next.now = danger.hazards;
      next.now.insert(next.now.end(), next.creatures.begin(), next.creatures.end());
      const Overlay moved = o.With(from, Kind::Empty).With(spot, Kind::Solid);
      if (EscapeMoves(g, moved, cell, next) > SurviveMoves) return false;
    }
  }
  return true;
}

int Distance(int a, int b) { return std::abs(ColOf(a) - ColOf(b)) + std::abs(RowOf(a) - RowOf(b)); }

}  // namespace

void Strategy::StartLevel(int level) {
  level_ = level;
  alive_ = level >= 1 && level <= 10 ? CreaturesOnLevel[level] : 0;
  creatures_.clear();
  hazards_.clear();
  hazardSightings_.clear();
  graves_.clear();
  lastTime_.clear();
  phaseKnown_ = false;
  awaiting_ = false;
  plan_.clear();
  standbyFor_.clear();
  stuck_ = false;
  firstLook_ = true;
  exitSeenAt_ = 0;
  lastGold_ = -1;
  daring_ = false;
  lastMan_ = manBefore_ = -1;
  busyUntil_ = 0;
}

void Strategy::Clock(const std::string& time, uint64_t now, bool interrupted) {
  if (interrupted) phaseKnown_ = false;  // a lost man sets the clock back
  if (time.empty()) return;
  if (time != lastTime_) {
    if (options_.log)
      options_.log("clock " + time + " at t=" + std::to_string(static_cast<double>(now) / Second) +
                   " last look " + std::to_string(static_cast<double>(lastTimeLook_) / Second) +
                   (interrupted ? " interrupted" : "") + " " + Describe());
    if (!lastTime_.empty() && !interrupted) {
      stepFrom_ = lastTimeLook_ + Second - Tick;
      stepTo_ = now + Second + Tick;
      phaseKnown_ = true;
    }
    lastTime_ = time;
  }
  lastTimeLook_ = now;
  if (phaseKnown_ && now > stepTo_ + Tick) phaseKnown_ = false;
}

int Strategy::TicksToStep(uint64_t now) const {
  if (!phaseKnown_ || now >= stepFrom_) return 0;
  return static_cast<int>((stepFrom_ - now) / Tick);
}

void Strategy::Hazards(const BoardView& view, uint64_t now) {
  if (level_ < 1 || level_ > 10 || !HazardLevel[level_]) return;
  for (int c = 0; c < CellCount; ++c) {
    if (view[c] != Seen::HazardIdle && view[c] != Seen::HazardFire) continue;
    if (std::find(hazards_.begin(), hazards_.end(), c) != hazards_.end()) continue;
    // The flames of a shot look like a hazard for a moment; a hazard stays.
    auto it = std::find_if(hazardSightings_.begin(), hazardSightings_.end(),
                           [c](const auto& s) { return s.first == c; });
    if (firstLook_) {
      hazards_.push_back(c);
    } else if (it == hazardSightings_.end()) {
      hazardSightings_.push_back({c, now});
    } else if (now - it->second >= HazardProof) {
      hazards_.push_back(c);
    }
  }
  // A sighting that did not last is forgotten.
  std::erase_if(hazardSightings_, [&](const auto& s) {
    return view[s.first] != Seen::HazardIdle && view[s.first] != Seen::HazardFire;
  });
}

void Strategy::Creatures(const BoardView& view, const Grid& g, int gold, uint64_t now) {
  std::erase_if(graves_, [now](const auto& grave) { return now >= grave.second; });
  std::vector<int> seen;
  for (int c = 0; c < CellCount; ++c) {
    if (view[c] != Seen::Creature) continue;
    const bool blinking = std::any_of(graves_.begin(), graves_.end(),
                                      [c](const auto& grave) { return grave.first == c; });
    if (!blinking) seen.push_back(c);
  }
  for (Tracked& t : creatures_) t.visible = false;
  std::vector<bool> used(seen.size(), false);
  // Each creature moves at most a Cell between looks: pair the nearest first.
  struct Pair {
    int distance;
    size_t track, sight;
  };
  std::vector<Pair> pairs;
  for (size_t t = 0; t < creatures_.size(); ++t)
    for (size_t s = 0; s < seen.size(); ++s) {
      const int d = Distance(creatures_[t].cell, seen[s]);
      if (d <= 2) pairs.push_back({d, t, s});
    }
  std::sort(pairs.begin(), pairs.end(),
            [](const Pair& a, const Pair& b) { return a.distance < b.distance; });
  for (const Pair& p : pairs) {
    if (creatures_[p.track].visible || used[p.sight]) continue;
    creatures_[p.track] = {seen[p.sight], true};
    used[p.sight] = true;
  }
  for (size_t s = 0; s < seen.size(); ++s) {
    if (used[s]) continue;
    if (static_cast<int>(creatures_.size()) < alive_) {
      creatures_.push_back({seen[s], true});
      continue;
    }
    // Carried off elsewhere: the one that is missing.
    for (Tracked& t : creatures_)
      if (!t.visible) {
        t = {seen[s], true};
        break;
      }
  }
  // A creature that vanished with all sides closed once the gold is in has died.
  for (size_t t = 0; t < creatures_.size();) {
    const Tracked& c = creatures_[t];
    if (!c.visible && gold == GoldPieces && Boxed(g, Overlay{}, c.cell)) {
      graves_.push_back({c.cell, now + GraveBlink});
      creatures_.erase(creatures_.begin() + static_cast<long>(t));
      --alive_;
      busyUntil_ = now + DeathBlink;
    } else {
      ++t;
    }
  }
}

std::string Strategy::Describe() const {
  std::string text = "creatures";
  for (const Tracked& c : creatures_)
    text += " (" + std::to_string(ColOf(c.cell)) + "," + std::to_string(RowOf(c.cell)) +
            (c.visible ? ")" : " ghost)");
  return text + " alive " + std::to_string(alive_);
}

Danger Strategy::DangerOn(const Grid& g, const BoardView& view) const {
  std::vector<int> firing, cells;
  // A hazard whose picture was wiped out counts as firing.
  for (int h : hazards_)
    if (view[h] != Seen::HazardIdle) firing.push_back(h);
  for (const Tracked& c : creatures_) cells.push_back(c.cell);
  // Stalled for long, the player dares a step in an idle hazard's line: one chance in three
  // of a shot, against the certain end of the game when the time runs out.
  return DangerOf(g, cells, daring_ ? firing : hazards_, firing);
}

Move Strategy::Look(const BoardView& view, const Status& status, uint64_t now, bool mayPress) {
  if (status.level > 0 && status.level != level_) StartLevel(status.level);
  const Grid g = GridOf(view);
  int man = -1;
  bool animating = false;
  bool exitShown = false;
  for (int c = 0; c < CellCount; ++c) {
    if (view[c] == Seen::Man && man < 0) man = c;
    if (view[c] == Seen::Other) animating = true;
    if (view[c] == Seen::Exit) exitShown = true;
  }
  Clock(status.time, now, man < 0 || animating);
  if (status.gold != lastGold_) {
    lastGold_ = status.gold;
    goldSince_ = now;
  }
  daring_ = status.gold < GoldPieces && now - goldSince_ >= StallBeforeDaring;
  if (!animating) Hazards(view, now);
  Creatures(view, g, status.gold, now);
  firstLook_ = false;
  if (exitShown) {
    alive_ = 0;
    creatures_.clear();
  }
  if (man < 0 || animating) {
    if (options_.log && !interrupted_) {
      beforeInterruption_ = lastPicture_ +
                            "then (t=" + std::to_string(static_cast<double>(now) / Second) +
                            "):\n" + Picture(g);
      manBefore_ = lastMan_;
    }
    interrupted_ = true;
    awaiting_ = false;
    return {};
  }
  if (options_.log && interrupted_ && manBefore_ >= 0 && Distance(man, manBefore_) > 1)
    options_.log("LOST A MAN, last quiet look " + beforeInterruption_);
  interrupted_ = false;
  lastMan_ = man;
  if (options_.log) {
    std::string hz;
    for (int h : hazards_)
      hz += " (" + std::to_string(ColOf(h)) + "," + std::to_string(RowOf(h)) +
            (view[h] == Seen::HazardIdle ? " idle)" : " fire)");
    std::string cr;
    for (const Tracked& c : creatures_)
      cr += " (" + std::to_string(ColOf(c.cell)) + "," + std::to_string(RowOf(c.cell)) +
            (c.visible ? ")" : " ghost)");
    lastPicture_ = "t=" + std::to_string(static_cast<double>(now) / Second) + " time " +
                   status.time + " ticksToStep " + std::to_string(TicksToStep(now)) + " known " +
                   std::to_string(phaseKnown_) + " level " + std::to_string(level_) + " gold " +
                   std::to_string(status.gold) + "\n hazards" + hz + "\n creatures" + cr + "\n" +
                   Picture(g);
  }
  // A key whose move has not shown yet is still in the buffer while the game is busy (an
  // animation, a tone run): the next one would land on a Board nobody has seen. A pass that
  // printed a new time has taken it.
  if (awaiting_) {
    if (man == awaitFrom_ && status.time == awaitTime_ && now < awaitUntil_) return {};
    awaiting_ = false;
  }
  if (exitShown && exitSeenAt_ == 0) exitSeenAt_ = now;
  // The exit blinks into view, and a creature blinks as it dies: the game takes no key then.
  if (exitSeenAt_ != 0 && now < exitSeenAt_ + ExitBlink) return {};
  if (now < busyUntil_) return {};
  if (status.gold == GoldPieces && alive_ == 0 && !exitShown) return {};
  if (!mayPress) return {};
  const Danger danger = DangerOn(g, view);
  const Move move = Decide(g, man, danger, status, now);
  if (move.kind != Move::None) {
    if (options_.log)
      options_.log("key " + std::string(1, move.kind == Move::Arrow ? "UDLR"[move.dir] : 'R') +
                   " from (" + std::to_string(ColOf(man)) + "," + std::to_string(RowOf(man)) +
                   ") t=" + std::to_string(static_cast<double>(now) / Second) + " time " +
                   status.time + " ticksToStep " + std::to_string(TicksToStep(now)));
    awaiting_ = true;
    awaitFrom_ = man;
    awaitTime_ = status.time;
    awaitUntil_ = now + (move.kind == Move::RemoveBlocks ? RemovalPatience : KeyPatience);
  }
  if (move.kind == Move::Arrow && planAt_ < plan_.size() && planMan_ == man &&
      plan_[planAt_] == move.dir) {
    ++planAt_;
    planMan_ = Step(man, move.dir);
  }
  return move;
}

Move Strategy::Decide(const Grid& g, int man, const Danger& danger, const Status& status,
                      uint64_t now) {
  CellSet exits, gold, bonus;
  for (int c = 0; c < CellCount; ++c) {
    if (g[c] == Kind::Exit) exits.set(c);
    if (g[c] == Kind::Gold) gold.set(c);
    if (g[c] == Kind::Bonus) bonus.set(c);
  }
  const WalkCosts costs;
  Route route;
  // Gold or an exit that no walk reaches even without danger, walled in by blocks that cannot
  // be pushed: a few blocks must go, whatever it costs.
  const auto stuckOn = [&](const CellSet& goals, const Route& found) {
    if (found.found || KnownWalk(g, man, goals, Danger{}, costs).found) {
      stuck_ = false;
      return false;
    }
    if (!stuck_) {
      stuck_ = true;
      stuckSince_ = now;
    }
    if (now - stuckSince_ < StuckBeforeRemoving || status.score < RemoveCost) return false;
    stuck_ = false;
    return true;
  };
  if (exits.any()) {
    route = KnownWalk(g, man, exits, danger, costs);
    if (stuckOn(exits, route)) return {Move::RemoveBlocks, DirUp};
  } else if (gold.any()) {
    route = KnownWalk(g, man, gold, danger, costs);
    const Route toBonus = bonus.any() ? KnownWalk(g, man, bonus, danger, costs) : Route{};
    if (toBonus.found && (!route.found || toBonus.cost <= route.cost + BonusDetour))
      route = toBonus;
    if (stuckOn(gold, route)) return {Move::RemoveBlocks, DirUp};
  } else if (alive_ > 0) {
    route = TrapRoute(g, man, danger);
  }
  return Guard(g, man, danger, route, now);
}

Route Strategy::TrapRoute(const Grid& g, int man, const Danger& danger) {
  std::vector<int> cells;
  for (const Tracked& c : creatures_) cells.push_back(c.cell);
  Route route;
  if (planAt_ < plan_.size() && planMan_ == man && planCreatures_ == cells) {
    route.found = true;
    route.moves.assign(plan_.begin() + static_cast<long>(planAt_), plan_.end());
    return route;
  }
  plan_.clear();
  planAt_ = 0;
  if (cells.empty()) return route;

  std::vector<std::pair<int, int>> near;
  for (int c = 0; c < CellCount; ++c) {
    if (g[c] != Kind::Block) continue;
    int d = 1 << 20;
    for (int k : cells) d = std::min(d, Distance(c, k));
    if (d <= TrapReach) near.push_back({d, c});
  }
  std::sort(near.begin(), near.end());
  std::vector<int> blocks;
  for (size_t i = 0; i < near.size() && i < TrapBlocks; ++i) blocks.push_back(near[i].second);

  const Freedoms freedoms(g);
  double before = 0;
  std::vector<double> freedom;  // each creature's, as the Board is
  for (int k : cells) {
    freedom.push_back(freedoms.Of(Overlay{}, k));
    before += freedom.back();
  }
  const auto gain = [&](int from, int to) {
    const Overlay moved{{from, Kind::Empty}, {to, Kind::Block}};
    double after = 0, kills = 0;
    for (size_t i = 0; i < cells.size(); ++i) {
      const int k = cells[i];
      const bool far = Distance(from, k) > FreedomReach && Distance(to, k) > FreedomReach;
      after += far ? freedom[i] : freedoms.Of(moved, k);
      if (Boxed(g, moved, k) && !Boxed(g, Overlay{}, k)) kills += KillBonus;
    }
    return before - after + kills;
  };
  PushQuestion question{g, man, blocks, cells, danger.now};
  const PushPlan* known = pushes_.Find(question);
  const PushPlan& plan =
      known ? *known
            : pushes_.Keep(std::move(question), BestPush(g, man, blocks, danger, PushSearch{}, gain, pushSpace_));
  if (options_.log) {
    std::string line = "trap: creatures";
    for (int k : cells)
      line += " (" + std::to_string(ColOf(k)) + "," + std::to_string(RowOf(k)) + ") freedom " +
              std::to_string(Freedom(g, Overlay{}, k));
    if (plan.found)
      line += "; push (" + std::to_string(ColOf(plan.block)) + "," +
              std::to_string(RowOf(plan.block)) + ") to (" + std::to_string(ColOf(plan.blockTo)) +
              "," + std::to_string(RowOf(plan.blockTo)) + ") in " + std::to_string(plan.cost) +
              " value " + std::to_string(plan.value);
    else
      line += "; standby";
    options_.log(line + "\n" + Picture(g));
  }
  if (plan.found) {
    plan_ = plan.moves;
    planMan_ = man;
    planCreatures_ = cells;
    route.found = true;
    route.moves = plan.moves;
    return route;
  }

  // Nothing worth pushing: wait near a creature, out of its reach, for a chance.
  return Refuge(g, man, danger, StandbyNear, StandbyFar);
}

Route Strategy::Refuge(const Grid& g, int man, const Danger& danger, int near, int far) {
  std::vector<int> cells;
  for (const Tracked& c : creatures_) cells.push_back(c.cell);
  // Only Cells from which every step a creature may take can still be dodged.
  if (standbyFor_ != cells || standbyNear_ != near) {
    standbyFor_ = cells;
    standbyNear_ = near;
    const CellSet hotStep = LinesOf(g, Overlay{}, danger.atStep);
    standby_.reset();
    for (int c = 0; c < CellCount; ++c) {
      if ((g[c] != Kind::Empty && g[c] != Kind::Man) || hotStep.test(c)) continue;
      int d = 1 << 20;
      for (int k : cells) d = std::min(d, Distance(c, k));
      if (d >= near && d <= far && Survivable(g, Overlay{}, c, danger)) standby_.set(c);
    }
  }
  if (standby_.test(man)) return {};
  WalkCosts costs;
  costs.pushes = false;
  costs.bonuses = false;
  return KnownWalk(g, man, standby_, danger, costs);
}

Route Strategy::KnownWalk(const Grid& g, int from, const CellSet& goals, const Danger& danger,
                          const WalkCosts& costs) {
  WalkQuestion question{g, from, goals, danger, costs};
  if (const Route* known = walks_.Find(question)) return *known;
  return walks_.Keep(std::move(question), Walk(g, from, goals, danger, costs));
}

Move Strategy::Guard(const Grid& g, int man, const Danger& danger, const Route& route,
                     uint64_t now) {
  const int gap = options_.keyGapTicks;
  const int ticks = TicksToStep(now);
  // Moves still to be made before the next step sees where the man stands.
  const int movesLeft = ticks <= gap ? 0 : (ticks - 1) / gap;
  const int want = route.found && !route.moves.empty() ? route.moves.front() : -1;
  GuardQuestion question{g, man, want, movesLeft, danger};
  if (const Move* known = guards_.Find(question)) return *known;
  return guards_.Keep(std::move(question), Guarded(g, man, danger, want, movesLeft));
}

Move Strategy::Guarded(const Grid& g, int man, const Danger& danger, int want,
                       int movesLeft) const {
  const bool imminent = movesLeft <= 1;

  struct Option {
    bool valid = false, safeNow = false, survives = false;
    int escape = Far;
  };
  const auto judge = [&](int from, Dir d) {
    Option o;
    const int to = Step(from, d);
    if (to < 0) return o;
    Overlay after{{from, Kind::Empty}, {to, Kind::Man}};
    if (g[to] == Kind::Block) {
      const int beyond = Step(to, d);
      if (beyond < 0 || (g[beyond] != Kind::Empty && g[beyond] != Kind::Bonus)) return o;
      after = Overlay{{to, Kind::Man}, {beyond, Kind::Block}};
    } else if (!Walkable(g[to])) {
      return o;
    }
    o.valid = true;
    o.safeNow = !Exposed(g, after, to, danger.now);
    o.escape = EscapeMoves(g, after, to, danger);
    o.survives = o.escape == 0 && Survivable(g, after, to, danger);
    return o;
  };
  // Somewhere to be when the step comes, or to leave before it.
  const auto fits = [&](const Option& o) {
    if (!o.valid || !o.safeNow) return false;
    if (o.escape == 0) return !imminent || o.survives;
    return o.escape <= movesLeft - 1;
  };

  if (want >= 0 && fits(judge(man, static_cast<Dir>(want)))) return {Move::Arrow, static_cast<Dir>(want)};
  const int here = EscapeMoves(g, Overlay{}, man, danger);
  if (here == 0 && Survivable(g, Overlay{}, man, danger)) return {};
  // Not a place to be at the coming step, or one a creature's step could corner: the nearest
  // place that is, through Cells out of fire now.
  std::array<int8_t, CellCount> first;
  first.fill(-1);
  std::array<int, CellCount> queue{};
  std::array<int, CellCount> depth{};
  int head = 0, tail = 0;
  queue[tail++] = man;
  first[man] = 0;  // no direction: the man's own Cell
  while (head < tail) {
    const int c = queue[head++];
    if (depth[c] >= SafeSearch) continue;
    for (Dir d : Dirs) {
      const int n = Step(c, d);
      if (n < 0 || first[n] >= 0 || !Walkable(g[n])) continue;
      const Option o = judge(c, d);
      if (!o.valid || !o.safeNow) continue;
      first[n] = c == man ? static_cast<int8_t>(d) : first[c];
      depth[n] = depth[c] + 1;
      if (o.survives) {
        const Dir go = static_cast<Dir>(first[n]);
        if (judge(man, go).safeNow) return {Move::Arrow, go};
      }
      queue[tail++] = n;
    }
  }
  if (here > 0 && here <= movesLeft - 1) return {};
  // Nowhere good within reach: at least out of the step's lines if that can be had.
  int bestScore = here;
  Dir best = DirUp;
  for (Dir d : Dirs) {
    const Option o = judge(man, d);
    if (o.valid && o.safeNow && o.escape < bestScore) {
      bestScore = o.escape;
      best = d;
    }
  }
  if (bestScore < here) return {Move::Arrow, best};
  return {};
}
