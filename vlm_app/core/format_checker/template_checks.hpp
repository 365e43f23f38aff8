#pragma once
// The comparison of a thesis with a template profile: requirement lookups, page margins, headings
// of levels 1 to 3 and body text, with repeated findings grouped.
#include "vlm_app/core/docxutils/kinds.hpp"
#include "vlm_app/core/docxutils/units.hpp"
#include "vlm_app/core/format_checker/common.hpp"
#include "vlm_app/platform/json.hpp"
#include "vlm_app/platform/regex.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vlm::format_checker {

// ---- Finding grouper ----

// Collects findings by message and renders each distinct message once, with its count and a
// few examples; the most severe severity of a message wins.
class IssueGroup {
public:
    explicit IssueGroup(int max_examples = 3, int group_limit = 40);
    void add(const std::string& sev, const std::string& key, const std::string& sample = "");
    Issues issues() const;

private:
    struct Group {
        std::string severity;
        long long count = 0;
        std::vector<std::string> samples;
    };
    std::vector<std::string> order_;
    std::vector<Group> groups_;  // parallel to order_
    std::unordered_map<std::string, std::size_t> index_;
    int max_examples_;
    int group_limit_;
};

// White space runs collapsed to one blank, trimmed, cut to `n` characters with "…" at the end.
std::string _abbrev(std::string_view text, int n = 14);

// ---- Requirement lookups ----

// The requirements of a heading level ("1".."3", "h1".."h3") or of the body ("body", "body"):
// the profile's `levels` entry when not empty, else the `spec` `cats` entry, else an empty map.
// Throws format_profile::ProfileError when one of these is present but not a map. `where`, when
// given, receives the key path of the entry taken ("levels.1", "spec.cats.h1").
const Json& _eff_level_spec(const Json& profile, const std::string& key, const std::string& cat_key,
                            std::string* where = nullptr);

struct WantLine {
    std::optional<long long> line;  // the w:spacing line value a conforming paragraph carries
    std::optional<std::string> rule;
    bool operator==(const WantLine&) const = default;
};
// The (line, lineRule) pair a spec's line spacing asks for; both none when it asks for none.
// A value too large to scale keeps its rule with no line (it matches no paragraph).
// Throws format_profile::ProfileError, naming the value as `key`, when the value under a known
// rule is not a whole number.
WantLine _want_line(const Json& cs, const std::string& key = "line_val");

// Centimetres (a number or numeric text) to whole twips, ties to even; none when unreadable.
std::optional<long long> _cm_to_twips(const Json& cm);

// ---- The profile's requirements, read once ----

// A requirement as the profile states it: its JSON text, which messages show, and the value
// itself when it is a text, since only a text can equal a document's raw attribute.
struct Stated {
    std::string shown;
    std::optional<std::string> text;
    bool matches(const std::string& got) const { return text && *text == got; }
};

// What a heading level or the body text asks for; a member is none where the profile asks nothing.
struct LevelRequirements {
    std::optional<Stated> zh_font;
    std::optional<Stated> sz;
    std::string size_name;  // how messages name the size `sz` asks for
    std::optional<Stated> align;
    std::vector<std::string> align_also;  // the other alignments the template's own lines show
    struct Spacing {
        double twips;
        std::string shown_pt;
    };
    std::optional<Spacing> before, after;
    struct Line {
        WantLine want;
        std::string shown;  // as a supervisor names it: 「1.5 倍」, 「固定值 20 磅」
    };
    std::optional<Line> line;
    struct Indent {
        double hundredths;  // of a character, the unit of w:firstLineChars
        std::string shown_chars;
    };
    std::optional<Indent> first_line_chars;
};

// The style a heading level is to use, and what the level asks for beside it.
struct HeadingRequirements {
    std::optional<Stated> style_id;
    std::string style_name;  // lower case and trimmed; empty when the profile names none
    std::string shown_name;  // the name, else the id, as messages show it
    // The heading level the style is named for ("Heading1", 「标题 1」, "heading 1"), none for a
    // style of the school's own
    std::optional<int> style_level;
    LevelRequirements level;
};

// The margin of one edge: the twips asked for, or none when the value cannot be read.
struct EdgeRequirement {
    docxutils::PageEdge edge;
    std::optional<long long> twips;
    std::string shown;  // the required centimetres; the value as written when it cannot be read
};

// Everything the template-driven checks take from a profile.
struct TemplateRequirements {
    bool margins_from_comment = false;
    std::vector<EdgeRequirement> margins;  // edges that state a value, in report order
    std::array<HeadingRequirements, 3> headings;
    LevelRequirements body;
    // Typed into the manual form: the findings name no school template or its comments.
    bool manual = false;
};

// Reads the requirements of levels 1 to 3, the body text and the page margins. Throws vlm::Error
// for a profile of unexpected shape: a part that is not a map, a spacing or indent that is not a
// number, a line spacing value that is not a whole number.
TemplateRequirements read_requirements(const Json& profile);

// ---- Demoted chapter candidates ----

// A chapter, part, volume or section title candidate at the start of a text.
const re::Regex& CHAP_CAND();
// Two candidates at most this many paragraphs apart are running text, not headings.
inline constexpr std::size_t K_CLUSTER = 3;
// Positions of the chapter candidates that stand within K_CLUSTER of another candidate.
std::set<std::size_t> _demoted_chapter_indices(const std::vector<docxutils::ParagraphRecord>& paras);

// ---- Template-driven diagnosis ----

// The thesis's style definitions and document defaults, by which a paragraph's shown values are
// resolved.
struct DocStyles {
    docxutils::StyleMap styles;
    docxutils::DocDefaults defaults;
    // Per paragraph record: the caption words of the list label Word shows (docxutils::caption_labels).
    std::vector<docxutils::CaptionOf> caption_labels;
    // Per paragraph record: whether Word shows a list label beside it (docxutils::list_items).
    std::vector<bool> list_items;
};

// Page margins (against a page-margin comment, else the template's own section margins) of every
// section that holds a chapter title, each named by its first where the sections differ on an
// edge, headings of levels 1 to 3 and body text of the thesis against the profile, grouped. With `doc`
// the values compared are those a paragraph shows (direct, else style chain, else document
// defaults); without it only its direct formatting. A requirement or document margin that cannot
// be read is skipped with a finding that says so. Throws vlm::Error for a profile of unexpected
// shape and for a paragraph spacing value that is not a number.
Issues template_driven_checks(const std::vector<docxutils::ParagraphRecord>& paras, const DocumentStats& stats,
                              const Json& profile, const DocStyles* doc = nullptr);
// The same with the reference heading (find_ref_start) and the first chapter title
// (docxutils::first_chapter with the styles of `doc`) already found, and the kinds of the paragraphs
// (docxutils::DocumentKinds over `paras` with the styles and caption labels of `doc`) where known.
Issues template_driven_checks(const std::vector<docxutils::ParagraphRecord>& paras, const DocumentStats& stats,
                              const Json& profile, const DocStyles* doc, std::optional<std::size_t> ref_start,
                              std::optional<std::size_t> first_chapter,
                              const docxutils::DocumentKinds* kinds = nullptr);

}  // namespace vlm::format_checker
