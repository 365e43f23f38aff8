#include "vlm_app/core/headings_fix/ref_tiers.hpp"

#include "vlm_app/core/headings_fix/detail.hpp"
#include "vlm_app/core/headings_fix/settings.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/text.hpp"

namespace vlm::headings_fix {

std::optional<int> _ref_number_digits(std::string_view text) {
    const std::string t = text::lstrip(text);
    auto m = _ref_num_re().match(t);
    if (!m) return std::nullopt;
    return static_cast<int>(text::length(m->str(1)));
}

docxutils::LevelSpec _ref_entry_spec_for_text(std::string_view text, const docxutils::LevelSpec& base_spec) {
    if (base_spec.is_null()) return base_spec;
    const Json& tiers = detail::sget(base_spec, "hanging_tiers");
    if (tiers.is_null() || (tiers.is_array() && tiers.empty())) return base_spec;
    if (!tiers.is_array()) throw Error("悬挂缩进分档不是列表：" + json::to_text(tiers));

    const std::optional<int> width = _ref_number_digits(text);
    const Json* tier = &tiers.front();
    if (width) {
        tier = &tiers.back();
        for (const Json& t : tiers) {
            const Json& d = detail::sget(t, "digits");
            if (d.is_number() && detail::as_double(d) == *width) {
                tier = &t;
                break;
            }
        }
    }

    docxutils::LevelSpec out = base_spec;
    out.erase("hanging_cm");
    out.erase("hanging_chars");
    if (const Json& chars = detail::sget(*tier, "chars"); !chars.is_null())
        out["hanging_chars"] = chars;
    else
        out["hanging_cm"] = detail::sget(*tier, "cm");
    return out;
}

}  // namespace vlm::headings_fix
