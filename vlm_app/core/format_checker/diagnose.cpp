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
// The package's one tree of the part gives the style map, the table styles and, with a profile,
// the document defaults; it is returned, null where there is none that parses.
const xml::Element* read_styles(const docxutils::LoadedPackage& pkg, bool with_defaults,
                                const docxutils::ThemeFonts& theme, DocStyles& doc) {
    std::optional<docxutils::StyleMap> map =
        docxutils::load_styles_or_none(pkg, &std::cerr, "检查在没有样式表的情况下继续，目录行的识别可能不完整");
    doc.styles = std::move(map).value_or(docxutils::StyleMap{});
    // A part of which no map was made gives no defaults either.
    const xml::Element* part = map ? pkg.part("word/styles.xml") : nullptr;
    if (!with_defaults || !part) return part;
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
// numbers, the table captions, heading styles, indents, margins).
enum class Want { report, manual_items };

// The package's records view its trees' texts, so it stays until the checks are done.
Diagnosis diagnose(const docxutils::LoadedPackage& pkg, const Json& profile, Want want) {
    const bool all_checks = want == Want::report;
    const bool use_profile = _profile_in_use(profile);
    if (!use_profile && json::truthy(profile)) throw format_profile::not_a_map("", profile);

    if (!pkg.zip || !pkg.root) throw Error("文档尚未读入");
    Diagnosis d;
    DocStyles doc;
    const xml::Element& root = *pkg.root;
    // The theme gives the fonts that runs and styles name through it ("minorEastAsia").
    const docxutils::ThemeFonts theme = docxutils::theme_fonts(pkg);
    // The defaults serve the template checks and the sizes of the cover's lines.
    const xml::Element* styles_part = read_styles(pkg, use_profile || all_checks, theme, doc);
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
    d.st = collect_stats(*pkg.zip, root, paras, &doc.styles, styles_part, stats_use, theme, kinds);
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
    // Its line on two entries in one paragraph is a manual item; the rest is cheap beside it.
    append(all, check_references(paras, st.ref_start));
    if (all_checks) {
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

Diagnosis _diagnose(const std::string& path, const Json& profile) {
    const docxutils::LoadedPackage pkg = docxutils::load(path);
    return diagnose(pkg, profile, Want::report);
}

Issues collect_manual_items(const std::string& path, const Json& profile) {
    try {
        return collect_manual_items(docxutils::load(path), profile);
    } catch (const std::exception&) {
        return {};
    }
}

Issues collect_manual_items(const docxutils::LoadedPackage& copy, const Json& profile) {
    try {
        Diagnosis d = diagnose(copy, profile, Want::manual_items);
        return _split_issues(d.all_issues).second;
    } catch (const std::exception&) {
        // The fixer's reports then simply list no manual items.
        return {};
    }
}

}  // namespace vlm::format_checker
