#include "scores/score_lines.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <utility>

namespace {

// Lines end at LF, with the CR before it; the tenth may also end at the end of the file.
std::optional<std::string_view> NextLine(std::string_view text, size_t& at, bool last) {
  std::string_view rest = text.substr(at);
  std::string_view line;
  const size_t end = rest.find('\n');
  if (end != std::string_view::npos) {
    line = rest.substr(0, end);
    at += end + 1;
  } else if (last) {
    line = rest;
    at = text.size();
  } else {
    return std::nullopt;
  }
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

void SkipBlanks(std::string_view& s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
}

// A number ends at a blank, a comma or the line end; blanks after it up to the comma go too.
std::string_view NumberToken(std::string_view& s) {
  SkipBlanks(s);
  const size_t end = std::min(s.find(' '), s.find(','));
  const std::string_view token = s.substr(0, end);
  s.remove_prefix(token.size());
  SkipBlanks(s);
  return token;
}

// A text field ends at the next comma.
bool TextUpToComma(std::string_view& s, std::string_view& text) {
  SkipBlanks(s);
  const size_t comma = s.find(',');
  if (comma == std::string_view::npos) return false;
  text = s.substr(0, comma);
  s.remove_prefix(comma);
  return true;
}

bool TakeComma(std::string_view& s) {
  if (s.empty() || s.front() != ',') return false;
  s.remove_prefix(1);
  return true;
}

// Decimal digits with an optional sign, point and exponent; nothing else is a number.
bool ParseNumber(std::string_view token, double& value) {
  if (!token.empty() && token.front() == '+') token.remove_prefix(1);
  if (token.empty() || !(std::isdigit(static_cast<unsigned char>(token.front())) ||
                         token.front() == '-' || token.front() == '.'))
    return false;
  const char* end = token.data() + token.size();
  const auto [ptr, ec] = std::from_chars(token.data(), end, value);
  return ec == std::errc{} && ptr == end && std::isfinite(value);
}

// The level is a 16-bit integer: a fraction is rounded as the game's integers round, and a
// number outside the range cannot be held at all.
bool ParseLevel(std::string_view token, int16_t& level) {
  double value = 0;
  if (!ParseNumber(token, value)) return false;
  value = std::nearbyint(value);
  if (value < INT16_MIN || value > INT16_MAX) return false;
  level = static_cast<int16_t>(value);
  return true;
}

bool ParseLine(std::string_view line, ScoreEntry& entry) {
  std::string_view initials;
  if (!TextUpToComma(line, initials) || !TakeComma(line)) return false;
  if (!ParseNumber(NumberToken(line), entry.EntryScore) || !TakeComma(line)) return false;
  if (!ParseLevel(NumberToken(line), entry.EntryLevel) || !TakeComma(line)) return false;
  SkipBlanks(line);
  // The date is the line's last field: nothing may follow it.
  if (line.find(',') != std::string_view::npos) return false;
  entry.Initials = initials;
  entry.EntryDate = line;
  return true;
}

}  // namespace

bool ParseTable(std::string_view text, bool cut, TopTen& table) {
  TopTen read{};
  size_t at = 0;
  for (int i = 1; i <= FileLines; ++i) {
    const std::optional<std::string_view> line = NextLine(text, at, i == FileLines);
    if (!line || !ParseLine(*line, read[i])) return false;
  }
  // A tenth line that ran to the end of what was read may go on beyond it.
  if (cut && at == text.size() && text.back() != '\n') return false;
  // What follows the tenth line is never read, as in the game's own reader.
  table = std::move(read);
  return true;
}

bool ReadsBackAs(const std::string& text, const TopTen& table) {
  TopTen back;
  const size_t mark = text.find(EndOfFileMark);
  if (mark != text.size() - 1 || !ParseTable(std::string_view(text).substr(0, mark), false, back))
    return false;
  for (int i = 1; i <= FileLines; ++i)
    if (!(back[i] == table[i])) return false;
  return true;
}
