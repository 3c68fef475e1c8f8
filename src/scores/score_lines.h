#pragma once
#include <string>
#include <string_view>

#include "scores/scorefile.h"

// The score file's lines as the game's own reader takes them: ten lines of fields (initials,
// score, level, date), read by the field rules, whatever their length or letters.

constexpr int FileLines = 10;
constexpr char EndOfFileMark = 26;

// The ten lines of a file's head (`cut`: what was read may go on beyond it); false for a file
// the reading cannot get through.
bool ParseTable(std::string_view text, bool cut, TopTen& table);
// Whether the file's bytes for `table` read back as that table, every slot: checked before
// anything is written, above all before a file is written over in place.
bool ReadsBackAs(const std::string& text, const TopTen& table);
