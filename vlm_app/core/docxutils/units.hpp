#pragma once
// Units of WordprocessingML and of the profile, and their conversions: twips (twentieths of a
// point), half-points (font sizes), centimetres (the profile's margins and indents), EMU
// (drawings); the lenient reading of document lengths, a measure with a unit included; the four
// page edges. Each conversion keeps the order of its operations, so its last digit never moves.
#include <array>
#include <optional>
#include <string_view>

namespace vlm::docxutils {

inline constexpr double TWIPS_PER_INCH = 1440.0;
inline constexpr double CM_PER_INCH = 2.54;
inline constexpr double MM_PER_INCH = 25.4;
inline constexpr long long TWIPS_PER_POINT = 20;
inline constexpr long long HALF_POINTS_PER_POINT = 2;
// What w:line counts under w:lineRule="auto": 240ths of a line, so 240 is single spacing.
inline constexpr long long LINE_240THS = 240;
// The rounded factor of the profile's displays and of hanging indents (not 1440 / 2.54 = 566.93,
// which page margins use).
inline constexpr double TWIPS_PER_CM_ROUNDED = 567.0;
inline constexpr long long EMU_PER_TWIP = 635;
inline constexpr long long EMU_PER_CM = 360000;

// Word's size for text that neither its styles nor the document defaults size: 10 pt.
inline constexpr long long WORD_DEFAULT_HALF_POINTS = 20;

inline double points_from_twips(double twips) { return twips / TWIPS_PER_POINT; }

// Page margins: twips / 1440 × 2.54, unrounded.
inline double cm_from_twips(double twips) { return twips / TWIPS_PER_INCH * CM_PER_INCH; }
// Page margins: cm × 1440 / 2.54, unrounded; callers round and bound it as they need.
inline double twips_from_cm(double cm) { return cm * TWIPS_PER_INCH / CM_PER_INCH; }
// Two page margins closer than this look alike on the page; both checks compare within it.
inline constexpr double MARGIN_TOLERANCE_CM = 0.12;

// An indent as a count of characters, to the nearest half character (halves to even), as a
// requirement states it: from twips, in characters of the paragraph's own font size in half-points
// (a character is as wide as the font is high, so 420 twips at 10.5 pt and 480 at 12 pt are both
// 2), Word's default size when the size is unknown or not positive; from w:firstLineChars,
// hundredths of a character.
double chars_from_twips(long long twips, std::optional<long long> half_points);
double chars_from_hundredths(long long hundredths);

// The width `text` takes on one line at `half_points` (Word's default size when unknown or not
// positive), in twips: a character of the wide scripts (Han, kana, hangul, full-width forms and
// CJK punctuation) is as wide as the font is high, any other half as wide.
double line_width_twips(std::string_view text, std::optional<long long> half_points);
// Word's page where a section states none: A4 with its default side margins.
inline constexpr long long DEFAULT_PAGE_WIDTH_TWIPS = 11906;
inline constexpr long long DEFAULT_SIDE_MARGIN_TWIPS = 1800;

// One edge of the page: the w:pgMar attribute (and the profile's twips key), the profile's
// centimetre key, and the label reports give it.
struct PageEdge {
    std::string_view attr, cm_key, label;
};
// In the order every report lists them.
inline constexpr std::array<PageEdge, 4> PAGE_EDGES{{
    {"top", "top_cm", "上"},
    {"bottom", "bottom_cm", "下"},
    {"left", "left_cm", "左"},
    {"right", "right_cm", "右"},
}};

// The unit an attribute's whole numbers count.
enum class MeasureUnit {
    twips,        // twentieths of a point: indents, spacing, margins
    half_points,  // font sizes
};

// A document attribute as a whole number of `unit`: a decimal whole number (white space and a sign
// around it allowed) as it stands, or a measure with a unit ("12pt", "2.5cm", "1in", "10mm",
// "3pc", "4pi"; letter case and white space before the unit do not matter) converted and rounded
// to the nearest whole unit, halves to even. None for anything else ("21.5", "abc", "") and for
// a result beyond 64 bits.
std::optional<long long> read_measure(std::string_view text, MeasureUnit unit);

inline std::optional<long long> twips_from_measure(std::string_view text) {
    return read_measure(text, MeasureUnit::twips);
}

// A decimal number, a sign and a fraction allowed ("1800", "1800.5", "-12"); with `measure`, also
// a length with a unit written in lower case right after the number ("2.5cm", "12pt", "1in",
// "3mm", "1pc"/"1pi"), in whole twips. None for anything else: hexadecimal, "NaN", "inf", words,
// an empty text.
std::optional<double> read_number(std::string_view s, bool measure = false);

}  // namespace vlm::docxutils
