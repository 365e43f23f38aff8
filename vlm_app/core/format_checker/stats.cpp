#include "vlm_app/core/format_checker/general_checks.hpp"
#include "vlm_app/platform/text.hpp"

namespace vlm::format_checker {

DocumentStats collect_stats(const zip::Archive& z, const xml::Element& root, const Paragraphs& paras) {
    DocumentStats st;
    const std::string R = W + "r", RPR = W + "rPr", RFONTS = W + "rFonts", SZ = W + "sz";
    const std::string EAST_ASIA = W + "eastAsia", VAL = W + "val";

    for (const xml::Element* r : root.descendants(R)) {
        const xml::Element* rpr = r->find(RPR);
        if (!rpr) continue;
        if (const xml::Element* rf = rpr->find(RFONTS)) {
            auto ea = rf->get(EAST_ASIA);
            if (ea && !ea->empty()) st.font_c.add(*ea);
        }
        if (const xml::Element* sz = rpr->find(SZ)) {
            auto v = sz->get(VAL);
            if (v && !v->empty()) st.sz_c.add(*v);
        }
    }

    const std::optional<std::size_t> ref_start = find_ref_start(paras);
    for (std::size_t i = 0; i < paras.size(); ++i) {
        const docxutils::ParagraphRecord& p = paras[i];
        if (p.in_toc) continue;
        docxutils::Attr indent = docxutils::val(p.pPr.firstLineChars);
        if (!indent || indent->empty()) indent = docxutils::val(p.pPr.firstLine);
        st.firstline_c.add(indent ? *indent : std::string("None"));

        const bool has_level = docxutils::detect_heading(text::strip(p.text)).level.has_value();
        const bool heading_styled = p.style && text::starts_with(*p.style, "Heading");
        const bool in_refs = ref_start && i >= *ref_start;
        if (has_level) ++(heading_styled ? st.heading_builtin : st.heading_custom);
        if (!has_level && !heading_styled && !in_refs && !p.in_table) {
            ++st.body_total;
            if (!indent) ++st.body_no_indent;
        }
    }

    st.margins = docxutils::margins(root);
    st.tables = docxutils::tables(root);
    for (const zip::EntryInfo& e : z.entries())
        if (text::starts_with(e.name, "word/media/") && !text::ends_with(e.name, "/")) ++st.media;
    st.para_count = static_cast<long long>(paras.size());
    return st;
}

}  // namespace vlm::format_checker
