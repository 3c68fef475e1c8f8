#include "runtime/number_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

std::string NumberText(double value) {
  char digits[64];
  const double size = std::fabs(value);
  if (size >= 1e16) {
    // Beyond 16 significant digits, in exponent form.
    std::snprintf(digits, sizeof digits, "%.15E", size);
  } else if (std::floor(size) == size) {
    std::snprintf(digits, sizeof digits, "%.0f", size);
  } else {
    // Fractions come only from a score file someone else wrote; they are kept as they read.
    for (int precision = 1; precision <= 17; ++precision) {
      std::snprintf(digits, sizeof digits, "%.*g", precision, size);
      if (std::strtod(digits, nullptr) == size) break;
    }
  }
  return std::string(value < 0 ? "-" : " ") + digits;
}
