/*
 * Turns the number that opens a reference entry into the hanging indent the entry gets. Its digit
 * count is the key: tier_index maps it to one of the spec's hanging_tiers, and with_tier writes
 * that tier's indent into a copy of the spec. A single text can be served directly, or
 * _ref_entry_formats works out widths 0 to 4 beforehand, so that later lookups only index a table.
 */
#include "vlm_app/core/headings_fix/ref_tiers.hpp"

#include "vlm_app/core/headings_fix/detail.hpp"
#include "vlm_app/core/headings_fix/settings.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/text.hpp"

#include <algorithm>

namespace vlm::headings_fix {

std::optional<int> _ref_number_digits(std::string_view text) {
    const std::string t = text::lstrip(text);
    auto m = _ref_num_re().match(t);
    if (!m) return std::nullopt;
    return static_cast<int>(text::length(m->str(1)));
}

std::optional<int> _entry_number_digits(std::string_view text, const docxutils::ListLabel* label) {
    const bool bullet = label && detail::wattr(label->lvl ? detail::child(*label->lvl, "numFmt") : nullptr, "val") == "bullet";
    if (!label || bullet) return _ref_number_digits(text);
    // The label's own text decides first; if it is not rendered or opens with no number, the
    // counter's decimal digits do. A counter of 12345 has five, cut to 4, the last slot of
    // by_width.
    if (label->rendered)
        if (auto d = _ref_number_digits(label->text)) return d;
    return static_cast<int>(std::min<std::size_t>(std::to_string(label->value).size(), 4));
}

namespace {

// The hanging tiers of a reference spec, or null for a spec without any.
const Json* tiers_of(const format_profile::LevelSpec& base_spec) {
    if (base_spec.is_null()) return nullptr;
    const Json& tiers = detail::sget(base_spec, "hanging_tiers");
    // An empty list counts as no tiers, so tier_index, which falls back to size() - 1, is not
    // given one.
    if (tiers.is_null() || (tiers.is_array() && tiers.empty())) return nullptr;
    if (!tiers.is_array()) throw Error("悬挂缩进分档不是列表：" + json::to_text(tiers));
    return &tiers;
}

// The tier serving an entry number of `width` digits: the first for an entry without a number
// (width 0), the one naming the width, else the last.
std::size_t tier_index(int width, const Json& tiers) {
    if (width == 0) return 0;
    for (std::size_t i = 0; i < tiers.size(); ++i) {
        const Json& d = detail::sget(tiers[i], "digits");
        if (d.is_number() && detail::as_double(d) == width) return i;
    }
    return tiers.size() - 1;
}

format_profile::LevelSpec with_tier(const format_profile::LevelSpec& base_spec, const Json& tier) {
    format_profile::LevelSpec out = base_spec;
    // Both keys go first, so an indent of the base spec cannot stand beside the one the tier sets.
    out.erase("hanging_cm");
    out.erase("hanging_chars");
    if (const Json& chars = detail::sget(tier, "chars"); !chars.is_null())
        out["hanging_chars"] = chars;
    else
        out["hanging_cm"] = detail::sget(tier, "cm");
    return out;
}

}  // namespace

format_profile::LevelSpec _ref_entry_spec_for_text(std::string_view text, const format_profile::LevelSpec& base_spec) {
    const Json* tiers = tiers_of(base_spec);
    if (!tiers) return base_spec;
    return with_tier(base_spec, (*tiers)[tier_index(_ref_number_digits(text).value_or(0), *tiers)]);
}

RefEntryFormats _ref_entry_formats(const format_profile::LevelSpec& base_spec, std::string_view where) {
    // The level spec of each tier an entry can get (a number has one to four digits), by width.
    std::vector<std::size_t> used;
    // Runs parallel to used. With tiers for 1, 2 and 3 digits, widths 0 to 4 pick tiers 0, 0, 1,
    // 2, 2: three specs, and by_width becomes {0, 0, 1, 2, 2}.
    std::vector<format_profile::LevelSpec> specs;
    RefEntryFormats out;
    try {
        const Json* tiers = tiers_of(base_spec);
        for (std::size_t w = 0; w < out.by_width.size(); ++w) {
            const std::size_t tier = tiers ? tier_index(static_cast<int>(w), *tiers) : 0;
            auto it = std::find(used.begin(), used.end(), tier);
            if (it == used.end()) {
                used.push_back(tier);
                specs.push_back(tiers ? with_tier(base_spec, (*tiers)[tier]) : base_spec);
                // push_back may move the storage, so the iterator is taken anew.
                it = used.end() - 1;
            }
            out.by_width[w] = static_cast<std::size_t>(it - used.begin());
        }
    } catch (const Error& e) {
        throw _unusable_spec(where, e);
    }
    for (const auto& spec : specs) out.formats.push_back(_level_format(spec, where));
    return out;
}

const LevelFormat& RefEntryFormats::for_text(std::string_view text) const { return for_width(_ref_number_digits(text)); }

const LevelFormat& RefEntryFormats::for_width(std::optional<int> width) const {
    // The clamp keeps the index within by_width; formats must have been filled by
    // _ref_entry_formats.
    return formats[by_width[static_cast<std::size_t>(std::clamp(width.value_or(0), 0, 4))]];
}

}  // namespace vlm::headings_fix
