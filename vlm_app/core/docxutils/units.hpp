#pragma once
// Lengths as WordprocessingML writes them: a decimal whole number in the attribute's own unit,
// or a measure with a unit, which the file format also allows for lengths.
#include <optional>
#include <string_view>

namespace vlm::docxutils {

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

}  // namespace vlm::docxutils
