// Put in front of every file of the web build. The C++ library of Debian's emscripten predates
// two C++20 pieces the game uses; where they are missing, these stand in with the standard's
// behaviour.
#pragma once
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <type_traits>

#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> &&
         is_trivially_copyable_v<From>) constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif

#if !defined(__cpp_lib_to_chars)
namespace std {
// from_chars for double in the general format: an optional minus, then digits with an
// optional point and exponent, or inf, infinity, nan; no blanks, no plus, no hex.
inline from_chars_result from_chars(const char* first, const char* last, double& value,
                                    chars_format = chars_format::general) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  const auto word = [&](const char* at, const char* w) {
    const size_t n = strlen(w);
    if (static_cast<size_t>(last - at) < n) return false;
    for (size_t i = 0; i < n; ++i)
      if (lower(at[i]) != w[i]) return false;
    return true;
  };
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const char* p = first;
  const bool negative = p < last && *p == '-';
  if (negative) ++p;
  if (word(p, "inf")) {
    p += word(p, "infinity") ? 8 : 3;
    value = negative ? -__builtin_inf() : __builtin_inf();
    return {p, errc{}};
  }
  if (word(p, "nan")) {
    p += 3;
    // "nan(chars)" takes the parenthesis only when it closes.
    if (p < last && *p == '(') {
      const char* q = p + 1;
      while (q < last && (digit(*q) || lower(*q) == '_' || (lower(*q) >= 'a' && lower(*q) <= 'z')))
        ++q;
      if (q < last && *q == ')') p = q + 1;
    }
    value = negative ? -__builtin_nan("") : __builtin_nan("");
    return {p, errc{}};
  }
  const char* digits = p;
  while (p < last && digit(*p)) ++p;
  bool any = p > digits;
  if (p < last && *p == '.') {
    const char* fraction = ++p;
    while (p < last && digit(*p)) ++p;
    any = any || p > fraction;
  }
  if (!any) return {first, errc::invalid_argument};
  if (p < last && lower(*p) == 'e') {
    const char* q = p + 1;
    if (q < last && (*q == '+' || *q == '-')) ++q;
    const char* exponent = q;
    while (q < last && digit(*q)) ++q;
    if (q > exponent) p = q;
  }
  // The pattern is plain decimal now, which strtod reads alike, correctly rounded.
  char small[64];
  const size_t length = static_cast<size_t>(p - first);
  char* text = length < sizeof small ? small : static_cast<char*>(malloc(length + 1));
  if (!text) return {first, errc::not_enough_memory};
  memcpy(text, first, length);
  text[length] = '\0';
  errno = 0;
  const double read = strtod(text, nullptr);
  const bool range = errno == ERANGE;
  if (text != small) free(text);
  if (range) return {p, errc::result_out_of_range};
  value = read;
  return {p, errc{}};
}
}  // namespace std
#endif
