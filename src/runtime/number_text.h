#pragma once
#include <string>

// A number as the game prints it and as its score file holds it: a blank or "-", then the
// digits; whole numbers without a decimal point, others with the fewest digits that read back
// as the same number.
std::string NumberText(double value);
