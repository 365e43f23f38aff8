#pragma once
// Numbers of the document's own attributes (twips, half-points, hundredths of a character) read
// leniently, as the word processors that write them do.
#include <optional>
#include <string_view>

namespace vlm::docxutils {

// A decimal number, a sign and a fraction allowed ("1800", "1800.5", "-12"); with `measure`, also
// a length with a unit ("2.5cm", "12pt", "1in", "3mm", "1pc"/"1pi"), in twips. None for anything
// else: hexadecimal, "NaN", "inf", words, an empty text.
std::optional<double> read_number(std::string_view s, bool measure = false);

}  // namespace vlm::docxutils
