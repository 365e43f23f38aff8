#include "vlm_app/core/docxutils/reference_list.hpp"

#include "vlm_app/core/docxutils/headings.hpp"
#include "vlm_app/platform/regex.hpp"
#include "vlm_app/platform/text.hpp"

namespace vlm::docxutils {
namespace {

// Longer texts are entries or sentences, whatever word they begin with.
constexpr std::size_t TITLE_MAX_CHARS = 24;

const re::Regex& section_title_re() {
    static const re::Regex rx(
        R"(^(?:第?[0-9一二三四五六七八九十百]+[\.、\s]*)?(?:结论|致谢|附录|目录|摘要|abstract|conclusion|acknowledg|appendix|reference|bibliograph))",
        re::IGNORECASE);
    return rx;
}

// The parts that follow a reference list in a thesis, beside those of the section-title pattern.
const re::Regex& structural_title_re() {
    static const re::Regex rx(R"(^(?:攻读.{0,12}期间|作者简介|个人简历|后记$|[^.,，．。:：\[\]]{0,12}声明$))");
    return rx;
}

const re::Regex& appendix_title_re() {
    static const re::Regex rx(R"(^附录[A-Za-z0-9])");
    return rx;
}

}  // namespace

bool ends_reference_list(std::string_view text, bool heading, bool contents) {
    if (heading) return true;
    const std::string flat = text::remove_spaces(text);
    if (flat.empty()) return false;
    if (appendix_title_re().match(flat)) return true;
    if (text::length(flat) <= TITLE_MAX_CHARS && (section_title_re().match(flat) || structural_title_re().match(flat)))
        return true;
    return contents || _typed_contents_entry(text::strip(text));
}

}  // namespace vlm::docxutils
