#pragma once
// Helpers shared by the parts of this module; not part of its interface.
#include "vlm_app/core/docxutils/readers.hpp"
#include "vlm_app/platform/regex.hpp"

#include <optional>
#include <ostream>

#include <string>
#include <string_view>

namespace vlm::ref_reformat::detail {

// The value of a run of decimal digits (any script) in plain ASCII digits without leading zeros.
std::string decimal_value(std::string_view digits);

// "^\s*\[\d+\]\s*": the number prefix of an entry paragraph.
const re::Regex& number_prefix_re();
// The text with its first number prefix removed, trimmed.
std::string without_number_prefix(std::string_view text);

// The style map of the package, for the contents test of both passes; none when unreadable, which
// the first pass tells `notice`.
std::optional<docxutils::StyleMap> style_map_of(const std::string& path, std::ostream* notice = nullptr);

}  // namespace vlm::ref_reformat::detail
