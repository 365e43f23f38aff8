/*
 * Writes numbers as text and rounds them, without any state between calls. The repr form takes the
 * shortest digits that read back to the same double and lays them out itself, while the format
 * functions pass a caller's pattern to snprintf.
 */
#include "vlm_app/platform/numfmt.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace vlm::numfmt {

std::string repr(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    // Both zeros compare equal to 0, so the sign bit has to tell them apart.
    if (v == 0) return std::signbit(v) ? "-0.0" : "0.0";
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string sci(buf, r.ptr);
    // sci is "[-]d[.ddd]e[+-]XX"
    bool neg = sci[0] == '-';
    std::string body = neg ? sci.substr(1) : sci;
    auto epos = body.find('e');
    std::string mant = body.substr(0, epos);
    int exp = std::atoi(body.c_str() + epos + 1);
    std::string digits;
    for (char c : mant)
        if (c != '.') digits.push_back(c);
    std::string out = neg ? "-" : "";
    if (exp < -4 || exp >= 16) {
        out += digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        char eb[16];
        std::snprintf(eb, sizeof eb, "e%c%02d", exp < 0 ? '-' : '+', std::abs(exp));
        out += eb;
        return out;
    }
    // 0.00012 has digits 12 and exponent -4: three zeros go between the point and the digits.
    if (exp < 0) {
        out += "0.";
        out += std::string(static_cast<std::size_t>(-exp - 1), '0');
        out += digits;
        return out;
    }
    // 1234.5 has digits 12345 and exponent 3, so four digits precede the point; 300 has the single
    // digit 3 and is padded to 300.0.
    std::size_t int_len = static_cast<std::size_t>(exp) + 1;
    if (digits.size() <= int_len) {
        out += digits + std::string(int_len - digits.size(), '0') + ".0";
    } else {
        out += digits.substr(0, int_len) + "." + digits.substr(int_len);
    }
    return out;
}

std::string format(const char* fmt, double v) {
    char buf[512];
    int n = std::snprintf(buf, sizeof buf, fmt, v);
    if (n < 0) return {};
    // `n` leaves out the terminator, so a result of exactly 512 characters already needs the
    // second pass.
    if (static_cast<std::size_t>(n) < sizeof buf) return std::string(buf, static_cast<std::size_t>(n));
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), fmt, v);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string format_int(const char* fmt, long long v) {
    char buf[128];
    int n = std::snprintf(buf, sizeof buf, fmt, v);
    return n < 0 ? std::string() : std::string(buf, static_cast<std::size_t>(n));
}

double round_half_even(double v, int places) {
    if (!std::isfinite(v)) return v;
    // Round on the exact binary value through a correctly rounded decimal conversion.
    char buf[512];
    // 0.125 to 2 places is an exact tie and gives 0.12; 2.675 is stored slightly below its decimal
    // form and gives 2.67.
    std::snprintf(buf, sizeof buf, "%.*f", places, v);
    double out = 0;
    std::from_chars(buf, buf + std::char_traits<char>::length(buf), out);
    return out;
}

// nearbyint follows the current rounding mode, by default ties to even: 2.5 gives 2 and 3.5 gives
// 4. The result must fit a long long.
long long round_int(double v) { return static_cast<long long>(std::nearbyint(v)); }

long long floor_div(long long a, long long b) {
    long long q = a / b;
    // Division truncates toward zero: -7 / 2 gives -3 with a remainder, and as the signs differ
    // the result drops to -4. `b` must not be 0.
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

}  // namespace vlm::numfmt
