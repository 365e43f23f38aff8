#pragma once
// Reference entries: the width of an entry's leading number and the entry spec with the hanging
// indent of the tier that serves that width.
#include "vlm_app/core/format_profile/comment_rules.hpp"
#include "vlm_app/core/docxutils/numbering.hpp"
#include "vlm_app/core/headings_fix/written_format.hpp"

#include <array>
#include <cstddef>
#include <vector>

#include <optional>
#include <string_view>

namespace vlm::headings_fix {

// Digits (1 to 4) of the number that opens the entry, as "[12]", "（105）", "7." or "12、" write
// it; none when the text does not open with a number.
std::optional<int> _ref_number_digits(std::string_view text);

// The width of the number an entry shows: for an entry that Word numbers (`label`, not a bullet),
// the digits of its label as Word writes it ("[10]" has 2), else of its counter; otherwise those
// of the number typed at the start of `text`.
std::optional<int> _entry_number_digits(std::string_view text, const docxutils::ListLabel* label);

// The reference spec for one entry: with hanging_tiers, a copy whose hanging_cm or hanging_chars
// comes from the tier for the entry's number width (the first tier for an entry without a
// number, the last for a width no tier names), chars winning over cm; without tiers the level spec
// itself. A null spec gives null. Throws vlm::Error when the tiers are not a list of maps.
format_profile::LevelSpec _ref_entry_spec_for_text(std::string_view text, const format_profile::LevelSpec& base_spec);

// The formats of the reference entries, read once: one per tier an entry can get.
struct RefEntryFormats {
    std::vector<LevelFormat> formats;
    std::array<std::size_t, 5> by_width{};  // index into formats: [0] no number, [n] n digits
    // The format of the entry with this text, as _ref_entry_spec_for_text chooses its spec.
    const LevelFormat& for_text(std::string_view text) const;
    // The format of an entry whose number has `width` digits (none: no number).
    const LevelFormat& for_width(std::optional<int> width) const;
};
// Throws vlm::Error, naming the level spec by `where`, for tiers or a level spec that cannot be used.
RefEntryFormats _ref_entry_formats(const format_profile::LevelSpec& base_spec, std::string_view where);

}  // namespace vlm::headings_fix
