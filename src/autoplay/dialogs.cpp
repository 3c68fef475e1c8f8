#include "autoplay/dialogs.h"

#include <array>
#include <cctype>

#include "autoplay/screen.h"

namespace {

// A text that only this scene shows, where and in which colours it stands.
struct Mark {
  Scene scene;
  const char* text;
  int x, y, fg, bg;
};

// Boxes drawn later cover earlier ones, so the later questions are tested first.
constexpr std::array<Mark, 6> Marks{{
    {Scene::AnotherGame, "ANOTHER GAME (Y/N) ?", 240, 88, 15, 1},
    {Scene::TopTen, " < PRESS ANY KEY > ", TextX(31), TextY(21), 4, 15},
    {Scene::Initials, "INPUT YOUR INITIALS: ", TextX(27), TextY(16), 11, 1},
    {Scene::GameOver, "* * GAME OVER * *", 251, 83, 4, 7},
    {Scene::NextLevel, "< PRESS ANY KEY FOR NEXT LEVEL >", TextX(26), TextY(24), 1, 7},
    {Scene::BeginLevel, " PRESS ANY KEY TO ", 253, 86, 4, 15},
}};

constexpr int FrameColour = 15;
constexpr int BoxEdge = 14;

// A message box over the middle of the Board: its top edge, a whole line of one colour.
bool BoxOverBoard(const Machine& m) {
  for (int x = 194; x <= 433; ++x)
    if (ShownPixel(m, x, 80) != BoxEdge) return false;
  return true;
}

int Number(const std::string& text) {
  int value = 0;
  bool any = false;
  for (char c : text) {
    if (c == ' ') continue;
    if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
    value = value * 10 + (c - '0');
    any = true;
  }
  return any ? value : -1;
}

}  // namespace

const char* SceneName(Scene scene) {
  constexpr std::array<const char*, 8> names{"unknown",    "play",        "begin level",
                                             "next level", "game over",   "initials",
                                             "top ten",    "another game"};
  return names[static_cast<size_t>(scene)];
}

Scene Recognise(const Machine& m) {
  for (const Mark& mark : Marks)
    if (ShowsText(m, mark.x, mark.y, mark.text, mark.fg, mark.bg)) return mark.scene;
  // Play: the LevelClock's label above the Board, and the Board's frame.
  if (ShowsText(m, 500, 1, "TIME ", 4, 7) && ShownPixel(m, 13, 9) == FrameColour &&
      ShownPixel(m, 614, 178) == FrameColour && !BoxOverBoard(m))
    return Scene::Play;
  return Scene::Unknown;
}

Status ReadStatus(const Machine& m) {
  Status s;
  if (ShowsText(m, 15, 1, " LEVEL:", 15, 1)) s.level = Number(ReadText(m, 15 + 7 * 8, 1, 3, 15));
  if (ShowsText(m, 150, 1, " GOLD:", 4, 7)) s.gold = Number(ReadText(m, 150 + 6 * 8, 1, 3, 4));
  if (ShowsText(m, 255, 1, " SCORE:", 0, 7)) s.score = Number(ReadText(m, 255 + 7 * 8, 1, 6, 0));
  if (ShowsText(m, 500, 1, "TIME ", 4, 7)) s.time = ReadText(m, 540, 1, 4, 4);
  return s;
}

int InitialsTyped(const Machine& m) {
  int typed = 0;
  for (int k = 0; k < 3; ++k)
    if (!ShowsText(m, TextX(48 + k), TextY(16), "-", 11, 1)) ++typed;
  return typed;
}
