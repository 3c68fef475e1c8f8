// The music macro language of PlayTune: notes, lengths, octaves, tempo, styles, pauses and
// X, which plays the next reference's text in its place.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <vector>

#include "pc/machine.h"
#include "pc/speaker.h"
#include "pc/stop.h"
#include "runtime/sound.h"

namespace {

// C, C#, D, ... B in octave 6; lower octaves halve them.
constexpr std::array<int, 12> TopOctaveHz = {4186, 4435, 4699, 4978, 5274, 5588,
                                             5920, 6272, 6645, 7040, 7459, 7902};
// Semitone of the letters A..G within the octave.
constexpr std::array<int, 7> LetterSemitone = {9, 11, 0, 2, 4, 5, 7};
constexpr int MaxOctave = 6;
constexpr uint64_t WholeNoteTempoUnits = 96000;  // units of a 1/L note: this div (L * T)

struct Range {
  int min, max;
};
constexpr Range LengthRange{1, 64};
constexpr Range OctaveRange{0, MaxOctave};
constexpr Range TempoRange{32, 255};
constexpr Range NoteNumberRange{0, 84};  // 0 is a rest
constexpr int NumberCap = 1 << 20;       // digits beyond this are out of every range anyway

constexpr int EndOfMusic = -1;
bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// Walks the music and the references spliced into it by X; never reads past any string.
class MusicReader {
 public:
  MusicReader(std::string_view music, std::initializer_list<std::string_view> references)
      : next_(references.begin()), end_(references.end()) {
    levels_.push_back(music);
  }

  // The next character that is not a blank, upper-cased; EndOfMusic when everything is read.
  int Peek() {
    while (!levels_.empty()) {
      std::string_view& text = levels_.back();
      while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
      if (!text.empty()) return std::toupper(static_cast<unsigned char>(text[0]));
      levels_.pop_back();
    }
    return EndOfMusic;
  }
  void Skip() { levels_.back().remove_prefix(1); }  // only after Peek gave a character

  void SpliceNextReference() {
    if (next_ == end_) IllegalFunctionCall();
    levels_.push_back(*next_++);
  }

  // Digits if there are any.
  bool Number(int& value) {
    if (!IsDigit(Peek())) return false;
    value = 0;
    while (IsDigit(Peek())) {
      value = std::min(NumberCap, value * 10 + (Peek() - '0'));
      Skip();
    }
    return true;
  }

  int Argument(Range range) {
    int value = 0;
    if (!Number(value) || value < range.min || value > range.max) IllegalFunctionCall();
    return value;
  }

  int Dots() {
    int dots = 0;
    for (; Peek() == '.'; Skip()) ++dots;
    return dots;
  }

 private:
  std::vector<std::string_view> levels_;
  const std::string_view* next_;
  const std::string_view* end_;
};

int NoteHz(int octave, int semitone) {
  const int divisor = 1 << (MaxOctave - octave);
  return (2 * TopOctaveHz[semitone] + divisor) / (2 * divisor);  // halves round up
}

// Sound units of a 1/length note at `tempo`, each dot adding half again.
uint64_t NoteUnits(int length, int tempo, int dots) {
  uint64_t numerator = WholeNoteTempoUnits;
  uint64_t denominator = static_cast<uint64_t>(length) * static_cast<uint64_t>(tempo);
  for (int i = 0; i < dots; ++i) {
    if (numerator > UINT64_MAX / 3 || denominator > UINT64_MAX / 2) IllegalFunctionCall();
    numerator *= 3;
    denominator *= 2;
  }
  return numerator / denominator;
}

// Eighths of a note's length that sound and that stay silent, by style.
struct StyleSplit {
  uint64_t toneEighths, restEighths;
};
constexpr StyleSplit NormalSplit{7, 1};
constexpr StyleSplit LegatoSplit{8, 0};
constexpr StyleSplit StaccatoSplit{6, 2};

void PlayNote(Machine& m, int freqHz, uint64_t units) {
  const StyleSplit split = m.speaker.style == NoteStyle::Legato     ? LegatoSplit
                           : m.speaker.style == NoteStyle::Staccato ? StaccatoSplit
                                                                    : NormalSplit;
  QueueEntry(m, freqHz, std::max<uint64_t>(1, split.toneEighths * units / 8));
  QueueEntry(m, 0, split.restEighths * units / 8);
}

void PlayLetter(Machine& m, MusicReader& reader, int letter) {
  Speaker& s = m.speaker;
  int semitone = LetterSemitone[letter - 'A'];
  int octave = s.octave;
  const int accidental = reader.Peek();
  if (accidental == '#' || accidental == '+' || accidental == '-') {
    reader.Skip();
    semitone += accidental == '-' ? -1 : 1;
    // C flat and B sharp step into the neighbouring octave.
    if (semitone < 0) semitone += 12, --octave;
    if (semitone > 11) semitone -= 12, ++octave;
    if (octave < OctaveRange.min || octave > OctaveRange.max) IllegalFunctionCall();
  }
  int length = s.noteLength;
  if (reader.Number(length) && (length < LengthRange.min || length > LengthRange.max)) {
    IllegalFunctionCall();
  }
  const int dots = reader.Dots();
  PlayNote(m, NoteHz(octave, semitone), NoteUnits(length, s.tempo, dots));
}

void SetMode(Machine& m, int mode) {
  Speaker& s = m.speaker;
  switch (mode) {
    case 'F':
      s.background = false;
      break;
    case 'B':
      s.background = true;
      break;
    case 'N':
      s.style = NoteStyle::Normal;
      break;
    case 'L':
      s.style = NoteStyle::Legato;
      break;
    case 'S':
      s.style = NoteStyle::Staccato;
      break;
    default:
      IllegalFunctionCall();
  }
}

}  // namespace

void PlayTune(Machine& m, std::string_view music,
              std::initializer_list<std::string_view> references) {
  Speaker& s = m.speaker;
  MusicReader reader(music, references);
  for (int c = reader.Peek(); c != EndOfMusic; c = reader.Peek()) {
    reader.Skip();
    switch (c) {
      case 'X':
        reader.SpliceNextReference();
        break;
      case 'M': {
        const int mode = reader.Peek();
        if (mode == EndOfMusic) IllegalFunctionCall();
        reader.Skip();
        SetMode(m, mode);
        break;
      }
      case 'L':
        s.noteLength = reader.Argument(LengthRange);
        break;
      case 'O':
        s.octave = reader.Argument(OctaveRange);
        break;
      case 'T':
        s.tempo = reader.Argument(TempoRange);
        break;
      case '<':
        s.octave = std::max(OctaveRange.min, s.octave - 1);
        break;
      case '>':
        s.octave = std::min(OctaveRange.max, s.octave + 1);
        break;
      case 'P': {
        const int length = reader.Argument(LengthRange);
        QueueEntry(m, 0, NoteUnits(length, s.tempo, reader.Dots()));
        break;
      }
      case 'N': {
        const int number = reader.Argument(NoteNumberRange);
        const uint64_t units = NoteUnits(s.noteLength, s.tempo, reader.Dots());
        if (number == 0) {
          QueueEntry(m, 0, units);
        } else {
          PlayNote(m, NoteHz((number - 1) / 12, (number - 1) % 12), units);
        }
        break;
      }
      case 'A':
      case 'B':
      case 'C':
      case 'D':
      case 'E':
      case 'F':
      case 'G':
        PlayLetter(m, reader, c);
        break;
      default:
        IllegalFunctionCall();
    }
  }
}
