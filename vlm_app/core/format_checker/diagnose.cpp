// The diagnosis driver: one read of the package, every check in a fixed order, one stable sort.
#include "vlm_app/core/docxutils/kinds.hpp"
#include "vlm_app/core/format_checker/diagnosis.hpp"
#include "vlm_app/core/format_checker/template_checks.hpp"
#include "vlm_app/core/format_profile/level_requirement.hpp"
#include "vlm_app/core/format_profile/profile_file.hpp"
#include "vlm_app/platform/errors.hpp"

#include <exception>
#include <iostream>
#include <memory>
#include <optional>

namespace vlm::format_checker {

namespace {

void append(Issues& to, Issues from) {
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

// Contents lines often use translated style ids ("11", "12") whose names ("toc 1") only the
// styles part gives; without them a contents line such as 「参考文献37」 would pass for the
// reference heading and cut the body short. A styles part that does not parse costs only that
// recognition, not the check; the user is told, since findings may differ from a sound package.
// The part is read once, for the style map, the table styles and, with a profile, the document
// defaults; the part read is returned.
std::shared_ptr<const xml::Element> read_styles(const zip::Archive& z, bool with_defaults,
                                                const docxutils::ThemeFonts& theme, DocStyles& doc) {
    std::shared_ptr<const xml::Element> part;
    std::optional<docxutils::StyleMap> map = docxutils::load_styles_or_none(
        z, &std::cerr, "检查在没有样式表的情况下继续，目录行的识别可能不完整", &part);
    doc.styles = std::move(map).value_or(docxutils::StyleMap{});
    // A part of which no map was made gives no defaults either.
    if (!with_defaults || !part || !map) return part;
    try {
        doc.defaults = docxutils::doc_defaults(*part, theme);
    } catch (const Error&) {
    }
    return part;
}

}  // namespace

bool _profile_in_use(const Json& profile) { return profile.is_object() && !profile.empty(); }

namespace {

// What the caller reads: the whole diagnosis for the report, or its manual items alone, for which
// neither the structural pages nor the report's statistics are worked out, nor the checks whose
// messages are fixed words and numbers that hold no word of _manual_kw (the chapter and heading
// numbers, the reference numbers and years, the table captions, heading styles, indents, margins).
enum class Want { report, manual_items };

Diagnosis diagnose(const std::string& path, const Json& profile, const xml::Element* document, Want want) {
    const bool all_checks = want == Want::report;
    const bool use_profile = _profile_in_use(profile);
    if (!use_profile && json::truthy(profile)) throw format_profile::not_a_map("", profile);

    Diagnosis d;
    DocStyles doc;
    // The records view the tree's texts, so the tree stays until the checks are done.
    docxutils::LoadedPackage pkg;
    if (document)
        pkg.zip = docxutils::open_package(path);
    else
        pkg = docxutils::load(path);
    const xml::Element& root = document ? *document : *pkg.root;
    // The theme gives the fonts that runs and styles name through it ("minorEastAsia").
    const docxutils::ThemeFonts theme = docxutils::theme_fonts(pkg);
    // The defaults serve the template checks and the sizes of the cover's lines.
    std::shared_ptr<const xml::Element> styles_part = read_styles(*pkg.zip, use_profile || all_checks, theme, doc);
    const docxutils::ParagraphRecords paras = docxutils::paragraphs(root, &doc.styles);
    // Both the template checks and the body counts of the statistics tell captions by them.
    docxutils::ParagraphLabels labels = docxutils::paragraph_labels(pkg, root, styles_part ? &doc.styles : nullptr);
    doc.caption_labels = std::move(labels.captions);
    doc.list_items = std::move(labels.list_items);
    const StatsUse stats_use = all_checks     ? StatsUse::report
                               : use_profile  ? StatsUse::template_findings
                                              : StatsUse::general_findings;
    // One reading of the paragraphs' kinds serves the statistics and the template checks.
    const docxutils::DocumentKinds kinds(paras, &doc.styles, doc.caption_labels);
    d.st = collect_stats(*pkg.zip, root, paras, &doc.styles, styles_part.get(), stats_use, theme, kinds);
    pkg.zip.reset();  // the archive is not needed past the statistics; the style map keeps its part
    styles_part.reset();
    const DocumentStats& st = d.st;
    Issues& all = d.all_issues;

    if (all_checks) append(all, check_headings(paras));
    if (!use_profile && all_checks) append(all, check_heading_styles(st));
    append(all, check_three_line(st.tables, st.first_body_table));
    if (!use_profile) {
        append(all, check_fonts(st.body_font_c));
        append(all, check_sizes(st.body_sz_c));
        if (all_checks) {
            append(all, check_indent(st.body_total, st.body_no_indent));
            append(all, check_margins(st.margins));
        }
    }
    append(all, check_punct(paras, st.ref_start, st.first_chapter, docxutils::DocumentKinds(paras, &doc.styles)));
    if (all_checks) {
        append(all, check_references(paras, st.ref_start));
        append(all, check_captions(paras, st.tables, st.first_body_table, st.equation_layout, &kinds));
        d.struct_issues = check_structural_pages(paras, st, use_profile && json::truthy(json::get(profile, "manual")),
                                                 &doc.styles, &doc.defaults);
    }
    if (use_profile) {
        append(all, template_driven_checks(paras, st, profile, &doc, st.ref_start, st.first_chapter, &kinds));
    }
    sort_by_severity(all);
    return d;
}

}  // namespace

Diagnosis _diagnose(const std::string& path, const Json& profile, const xml::Element* document) {
    return diagnose(path, profile, document, Want::report);
}

namespace {

Issues manual_items(const std::string& path, const Json& profile, const xml::Element* document) {
    try {
        Diagnosis d = diagnose(path, profile, document, Want::manual_items);
        return _split_issues(d.all_issues).second;
    } catch (const std::exception&) {
        // The fixer's reports then simply list no manual items.
        return {};
    }
}

}  // namespace

Issues collect_manual_items(const std::string& path, const Json& profile) {
    return manual_items(path, profile, nullptr);
}

Issues collect_manual_items(const std::string& path, const xml::Element& document, const Json& profile) {
    return manual_items(path, profile, &document);
}

}  // namespace vlm::format_checker
