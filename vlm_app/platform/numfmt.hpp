#pragma once
// Number text forms, independent of the process locale.
#include <string>

namespace vlm::numfmt {

// 2^63 as a double: whole doubles strictly inside ±this convert to long long.
inline constexpr double LONG_LONG_RANGE = 9223372036854775808.0;

// Shortest round-trip form with ".0" for whole values, exponent below 1e-4 and from 1e16 on
// ("3.0", "1e-05", "1e+16"), as repr of a float.
std::string repr(double v);
// printf-style conversion of one double under the C locale ("%.1f", "%g", "%.2f").
std::string format(const char* fmt, double v);
std::string format_int(const char* fmt, long long v);
// Round half to even on the exact binary value, to `places` decimal places.
double round_half_even(double v, int places);
// Round to a whole number, ties to even.
long long round_int(double v);
// Whole-number part of a division rounding toward minus infinity.
long long floor_div(long long a, long long b);

}  // namespace vlm::numfmt
