#pragma once
// Helpers shared by the comment parsers.
#include <optional>
#include <string_view>

namespace vlm::format_profile::detail {

// A captured run of digits (any script) and full stops as a finite decimal; none otherwise.
std::optional<double> read_decimal(std::string_view digits);

}  // namespace vlm::format_profile::detail
