/*
 * Translates between script names, printable characters and the ASCII and scan code pairs of keys.
 * One table holds a row for each main block key with both its characters, the other gives names to
 * particular pairs. KeyFromName tries the names, then a single character through KeyForChar, then
 * raw numbers; KeyName goes the other way in the same order, so what it returns reads back as the
 * same key.
 */
#include "pc/pckeys.h"

#include <array>
#include <charconv>

namespace {

// A printable character stands in one row only, since KeyForChar takes the first match.
constexpr PcKey MainKeys[] = {
    {1, 27, 27, "esc"},      {2, '1', '!', nullptr},  {3, '2', '@', nullptr},
    {4, '3', '#', nullptr},  {5, '4', '$', nullptr},  {6, '5', '%', nullptr},
    {7, '6', '^', nullptr},  {8, '7', '&', nullptr},  {9, '8', '*', nullptr},
    {10, '9', '(', nullptr}, {11, '0', ')', nullptr}, {12, '-', '_', nullptr},
    {13, '=', '+', nullptr}, {14, 8, 8, "backspace"}, {15, 9, 0, "tab"},
    {16, 'q', 'Q', nullptr}, {17, 'w', 'W', nullptr}, {18, 'e', 'E', nullptr},
    {19, 'r', 'R', nullptr}, {20, 't', 'T', nullptr}, {21, 'y', 'Y', nullptr},
    {22, 'u', 'U', nullptr}, {23, 'i', 'I', nullptr}, {24, 'o', 'O', nullptr},
    {25, 'p', 'P', nullptr}, {26, '[', '{', nullptr}, {27, ']', '}', nullptr},
    {28, 13, 13, "enter"},   {30, 'a', 'A', nullptr}, {31, 's', 'S', nullptr},
    {32, 'd', 'D', nullptr}, {33, 'f', 'F', nullptr}, {34, 'g', 'G', nullptr},
    {35, 'h', 'H', nullptr}, {36, 'j', 'J', nullptr}, {37, 'k', 'K', nullptr},
    {38, 'l', 'L', nullptr}, {39, ';', ':', nullptr}, {40, '\'', '"', nullptr},
    {41, '`', '~', nullptr}, {43, '\\', '|', nullptr}, {44, 'z', 'Z', nullptr},
    {45, 'x', 'X', nullptr}, {46, 'c', 'C', nullptr}, {47, 'v', 'V', nullptr},
    {48, 'b', 'B', nullptr}, {49, 'n', 'N', nullptr}, {50, 'm', 'M', nullptr},
    {51, ',', '<', nullptr}, {52, '.', '>', nullptr}, {53, '/', '?', nullptr},
    {57, ' ', ' ', "space"},
};

// Names are unique and longer than one character: both lookups stop at the first match, and a
// one-character name would hide that character's own key.
struct NamedKey {
  const char* name;
  Key key;
};

// Keys that have no character of their own. The keypad digits are named with Num Lock on.
constexpr NamedKey NamedKeys[] = {
    {"up", ArrowUp},        {"down", ArrowDown},     {"left", ArrowLeft},    {"right", ArrowRight},
    {"home", {224, 71}},    {"end", {224, 79}},      {"pgup", {224, 73}},    {"pgdn", {224, 81}},
    {"ins", {224, 82}},     {"del", {224, 83}},      {"enter", EnterKey},    {"esc", EscapeKey},
    {"space", {32, 57}},    {"backspace", {8, 14}},  {"tab", {9, 15}},       {"f1", {0, 59}},
    {"f2", {0, 60}},        {"f3", {0, 61}},         {"f4", {0, 62}},        {"f5", {0, 63}},
    {"f6", {0, 64}},        {"f7", {0, 65}},         {"f8", {0, 66}},        {"f9", {0, 67}},
    {"f10", {0, 68}},       {"f11", {0, 133}},       {"f12", {0, 134}},      {"kp0", {'0', 82}},
    {"kp1", {'1', 79}},     {"kp2", {'2', 80}},      {"kp3", {'3', 81}},     {"kp4", {'4', 75}},
    {"kp5", {'5', 76}},     {"kp6", {'6', 77}},      {"kp7", {'7', 71}},     {"kp8", {'8', 72}},
    {"kp9", {'9', 73}},
};

}  // namespace

const PcKey* MainKey(uint8_t scan) {
  for (const PcKey& k : MainKeys)
    if (k.scan == scan) return &k;
  return nullptr;
}

std::optional<Key> KeyForChar(char c) {
  const auto ch = static_cast<uint8_t>(c);
  // Keeps out the control codes in the table, such as 27 for Esc, and the 0 in Tab's shifted
  // column; a negative char becomes 128 or more and fails too.
  if (ch < 32 || ch > 126) return std::nullopt;
  for (const PcKey& k : MainKeys) {
    if (k.normal == ch) return Key{ch, k.scan};
    if (k.shifted == ch) return Key{ch, k.scan};
  }
  return std::nullopt;
}

std::optional<Key> KeyFromName(std::string_view name) {
  for (const NamedKey& n : NamedKeys)
    if (name == n.name) return n.key;
  // Comes before the slash search, so "/" alone is the slash key {47, 53}.
  if (name.size() == 1) return KeyForChar(name[0]);
  // Raw "ascii/scan", for keys without a name.
  const auto slash = name.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == name.size()) return std::nullopt;
  unsigned ascii = 0, scan = 0;
  const char* end = name.data() + name.size();
  auto a = std::from_chars(name.data(), name.data() + slash, ascii);
  auto s = std::from_chars(name.data() + slash + 1, end, scan);
  // from_chars stops at the first non-digit without an error, so the end pointers are compared
  // too: "12x/3" and "1/2/3" fail, while "0/59" gives the pair of F1.
  if (a.ec != std::errc{} || a.ptr != name.data() + slash || s.ec != std::errc{} || s.ptr != end ||
      ascii > 255 || scan > 255)
    return std::nullopt;
  return Key{static_cast<uint8_t>(ascii), static_cast<uint8_t>(scan)};
}

std::string KeyName(Key key) {
  for (const NamedKey& n : NamedKeys)
    if (n.key == key) return n.name;
  if (key.ascii > 32 && key.ascii < 127) {
    // The scan code has to agree as well: {'7', 8} is "7", but {'+', 78} differs from the main
    // block's {43, 13} and becomes "43/78".
    const auto typed = KeyForChar(static_cast<char>(key.ascii));
    if (typed && *typed == key) return std::string(1, static_cast<char>(key.ascii));
  }
  return std::to_string(key.ascii) + "/" + std::to_string(key.scan);
}
