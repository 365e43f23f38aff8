#pragma once
// Helpers shared by the parts of this module; not part of its interface.
#include "vlm_app/core/docxutils/readers.hpp"
#include "vlm_app/platform/regex.hpp"

#include <optional>
#include <ostream>

#include <string>
#include <string_view>
#include <vector>

namespace vlm::ref_reformat::detail {

// The value of a run of decimal digits (any script) in plain ASCII digits without leading zeros.
std::string decimal_value(std::string_view digits);

// A GB/T 7714 type mark ("[J]", "[EB/OL]"), the spaces after it and a "//" (group 2); group 1 is
// the mark's content.
const re::Regex& type_tag_re();

// The text with a space after each full stop that runs into a web address ("[EB/OL].https://"),
// as after any other separator; a full stop inside an address stays as it is.
std::string spaced_addresses(std::string_view s);

// "^\s*\[\d+\]\s*": the number prefix of an entry paragraph.
const re::Regex& number_prefix_re();
// The text with its first number prefix removed, trimmed.
std::string without_number_prefix(std::string_view text);

// Old text [old_begin, old_end) replaced by `inserted` (code point positions); an empty range is an
// insertion.
struct Edit {
    std::size_t old_begin, old_end;
    std::u32string inserted;
};
// The edits that turn `old` into `neu`, in text order, keeping a longest common subsequence.
std::vector<Edit> text_edits(std::u32string_view old, std::u32string_view neu);

// The style map of the package, for the contents test of both passes; none when unreadable, which
// the first pass tells `notice`.
std::optional<docxutils::StyleMap> style_map_of(const docxutils::LoadedPackage& pkg, std::ostream* notice = nullptr);

}  // namespace vlm::ref_reformat::detail
