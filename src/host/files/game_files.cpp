/*
 * Quotes a name's first 64 bytes, with '?' for each byte outside printable ASCII.
 */
#include "host/files/game_files.h"

std::string Printable(std::string_view name) {
  std::string out;
  for (const char c : name.substr(0, 64)) out += c >= ' ' && c <= '~' ? c : '?';
  return "'" + out + (name.size() > 64 ? "...'" : "'");
}
