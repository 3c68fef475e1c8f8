#pragma once
#include <string>

// hh:mm:ss of now - start, wrapping over midnight; "ERROR   " when either is too short.
std::string ELAPSED(const std::string& start, const std::string& now);
