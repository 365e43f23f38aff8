#include "vlm_app/core/docxutils/reference_list.hpp"

#include "vlm_app/core/docxutils/headings.hpp"
#include "vlm_app/core/docxutils/package.hpp"
#include "vlm_app/platform/regex.hpp"
#include "vlm_app/platform/text.hpp"
#include "vlm_app/platform/xml.hpp"
#include "vlm_app/platform/zip.hpp"

#include <exception>
#include <memory>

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

bool sets_outline_level(const xml::Element* ppr) {
    const xml::Element* lvl = ppr ? ppr->find(w("outlineLvl")) : nullptr;
    const auto v = lvl ? text::parse_int(lvl->get_or(w("val"), "")) : std::nullopt;
    return v && *v >= 0 && *v <= 8;
}

std::set<std::string> outline_level_styles(const LoadedPackage& pkg) {
    const xml::Element* root = nullptr;
    try {
        root = pkg.part("word/styles.xml");
    } catch (const std::exception&) {
        return {};
    }
    return root ? outline_level_styles(*root) : std::set<std::string>{};
}

std::set<std::string> outline_level_styles(const xml::Element& styles_root) {
    std::set<std::string> out;
    for (const xml::Element* st : styles_root.iter(w("style"))) {
        const auto id = st->get(w("styleId"));
        if (id && sets_outline_level(st->find(w("pPr")))) out.insert(*id);
    }
    return out;
}

bool HeadingStyleTest::operator()(const Attr& style) const {
    if (!style || style->empty()) return false;
    static const re::Regex chinese_id(R"(标题\s*\d)");
    if (chinese_id.found(*style)) return true;
    Attr id = style;
    for (int depth = 0; id && depth < 16; ++depth) {  // a cycle of basedOn ends here
        if (heading_style_level(id, styles) || (outline && outline->count(*id))) return true;
        const StyleRecord* rec = styles ? styles->get(id) : nullptr;
        if (!rec) break;
        id = rec->basedOn;
    }
    return false;
}

bool ends_reference_list(std::string_view text, const Attr& style, bool contents, const HeadingStyleTest& headings) {
    if (headings(style)) return true;
    const std::string flat = text::remove_spaces(text);
    if (flat.empty()) return false;
    if (appendix_title_re().match(flat)) return true;
    if (text::length(flat) <= TITLE_MAX_CHARS && (section_title_re().match(flat) || structural_title_re().match(flat)))
        return true;
    return contents || _typed_contents_entry(text::strip(text));
}

}  // namespace vlm::docxutils
