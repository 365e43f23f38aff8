// Cover, abstract, declaration, heading-style use, acknowledgement and appendix: a read-only
// diagnosis whose messages the report readers match word for word.
#include "vlm_app/core/docxutils/effective.hpp"
#include "vlm_app/core/docxutils/kinds.hpp"
#include "vlm_app/core/format_checker/diagnosis.hpp"
#include "vlm_app/platform/text.hpp"

#include <algorithm>

namespace vlm::format_checker {

namespace {

// Lines with text a cover can hold: a page of its own in Chinese and one in English, their
// fields set out in tables. Only a document with no declaration, abstract, contents, section
// break or chapter to end its cover reaches this.
constexpr std::size_t kCoverLines = 60;
constexpr std::size_t kCoverTailLines = 2;
// An emblem stands among the first lines of a cover, above its title.
constexpr std::size_t kEmblemBefore = 3;
// A title line: a declaration's title is short, a sentence that names one is not.
constexpr std::size_t kTitleLine = 40;
constexpr std::size_t kAbstractLookAhead = 14;
constexpr std::size_t kAbstractMin = 100;

bool contains_any(std::string_view s, const std::vector<std::string>& parts) {
    return std::any_of(parts.begin(), parts.end(), [&](const std::string& p) { return text::contains(s, p); });
}

bool any_text_contains(const std::vector<std::string>& texts, const std::vector<std::string>& parts) {
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return contains_any(t, parts); });
}

// Longest acknowledgement or appendix title ("acknowledgements"); lower-casing never shortens a
// text, so a longer key can be rejected before it is lower-cased.
constexpr std::size_t kLongestTitle = 16;

// The title key: white space removed, lower-cased, colons and semicolons stripped at both ends.
// Stripping first gives the same key, since lower-casing neither makes nor removes those marks.
std::optional<std::string> title_key(std::string_view t) {
    // Characters that are neither white space nor a stripped mark all stay in the key, so a text
    // with more of them than the longest title has is no title; most paragraphs end here.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < t.size();) {
        const char32_t c = text::decode(t, i);
        if (c == 0xFFFD) break;  // left to the full computation below
        if (text::is_space(c) || c == U'：' || c == U':' || c == U'；' || c == U';') continue;
        if (++kept > kLongestTitle) return std::nullopt;
    }
    std::string k = text::strip_chars(text::remove_spaces(t), U"：:；;");
    if (text::longer_than(k, kLongestTitle)) return std::nullopt;
    return text::lower(k);
}

// A contents page's title: 「目录」, 「目 录」, "CONTENTS", "Table of Contents"; `t` space-free.
bool is_contents_title(std::string_view t) {
    const std::string k = text::lower(text::strip_chars(t, U"：:"));
    return k == "目录" || k == "contents" || k == "tableofcontents";
}

// A declaration page's title line, wherever the school prints it: a short line, no contents
// entry, that names a declaration (「独创性声明」, 「版权声明」, 「学位论文使用授权书」, …).
bool is_declaration_title(const docxutils::ParagraphRecord& p) {
    if (p.in_toc) return false;
    const std::string t = text::remove_spaces(p.text);
    if (t.empty() || text::longer_than(t, kTitleLine) || docxutils::is_toc_residue(t)) return false;
    return contains_any(t, _DECLARATION_KEYWORDS);
}

// A keyword line begins with its label (「关键词：」, "Key words:", 「【关键字】」); a sentence
// that speaks of keywords (「基于关键字文本匹配」) is abstract text. `t` is space-free.
bool is_keyword_line(std::string_view t) {
    static const std::vector<std::string> labels = [] {
        std::vector<std::string> out;
        for (const std::string& k : _KEYWORDS_LABELS) out.push_back(text::remove_spaces(k));
        return out;
    }();
    const std::string k = text::strip_chars(t, U"【[（(");
    return std::any_of(labels.begin(), labels.end(), [&](const std::string& l) { return text::starts_with(k, l); });
}

bool holds_cover_words(const std::string& t) {
    if (contains_any(t, _COVER_KEYWORDS)) return true;
    for (const CoverField& f : _COVER_FIELDS)
        if (f.label != "论文题目" && contains_any(t, f.keywords)) return true;
    return false;
}

// Whether the cover prints its title without a label: its largest centred line, among those that
// name no other cover field, is a title's text (no label with a colon, more than a name's length).
// Sizes and alignment are those the lines show through their styles; without styles nothing is
// centred.
bool has_unlabelled_title(const Paragraphs& paras, const std::vector<std::size_t>& cover,
                          const std::vector<std::string>& scan, const docxutils::StyleMap* styles,
                          const docxutils::DocDefaults* defaults) {
    if (!styles) return false;
    static const docxutils::DocDefaults no_defaults;
    const docxutils::DocDefaults& defs = defaults ? *defaults : no_defaults;
    std::optional<std::size_t> best;
    long long best_size = -1;
    for (std::size_t k = 0; k < cover.size(); ++k) {
        const docxutils::ParagraphRecord& p = paras[cover[k]];
        const docxutils::Attr jc = docxutils::val(docxutils::effective_ppr(p, *styles, defs).jc);
        if (!jc || *jc != "center" || holds_cover_words(scan[k])) continue;
        const docxutils::Attr sz = docxutils::effective_rpr(p, *styles, defs).get("sz");
        const long long size = sz ? text::parse_int(*sz).value_or(0) : 0;
        if (size > best_size) {
            best = k;
            best_size = size;
        }
    }
    if (!best) return false;
    const std::string& t = scan[*best];
    return text::longer_than(t, 4) && !text::contains(t, "：") && !text::contains(t, ":");
}

bool is_ack_title(const std::string& k) {
    return k == "致谢" || k == "acknowledgements" || k == "acknowledgment" || k == "acknowledgments";
}

// "附录", "appendix", "appendices", or "附录" with one letter, digit or numeral 一 to 十.
bool is_appendix_title(const std::string& k) {
    if (k == "附录" || k == "appendix" || k == "appendices") return true;
    if (!text::starts_with(k, "附录")) return false;
    const std::u32string rest = text::to_u32(std::string_view(k).substr(std::string_view("附录").size()));
    if (rest.size() != 1) return false;
    const char32_t c = rest[0];
    return (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9') ||
           std::u32string_view(U"一二三四五六七八九十").find(c) != std::u32string_view::npos;
}

}  // namespace

Issues check_structural_pages(const Paragraphs& paras, const DocumentStats& stats, bool manual,
                              const docxutils::StyleMap* styles, const docxutils::DocDefaults* defaults) {
    Issues out;

    // The front matter ends at the first chapter, contents entries and numbered table cells
    // aside; the abstract title and the cover are looked for before it.
    std::size_t limit = paras.size();
    for (std::size_t i = 0; i < paras.size(); ++i) {
        const docxutils::ParagraphRecord& p = paras[i];
        if (p.in_toc || p.in_table) continue;
        const std::string_view t = text::strip_view(p.text);
        if (!t.empty() && !docxutils::is_toc_residue(t) && docxutils::detect_heading(t).level == 1) {
            limit = i;
            break;
        }
    }
    static const std::vector<std::string> abstract_titles = [] {
        std::vector<std::string> out;
        for (const std::string& k : _ABSTRACT_KEYWORDS) out.push_back(text::remove_spaces(k));
        return out;
    }();
    // Length of the longest abstract title the space-free text begins with; 0 for none.
    auto abstract_title_len = [&](const std::string& t) {
        std::size_t len = 0;
        for (const std::string& title : abstract_titles)
            if (text::starts_with(t, title)) len = std::max(len, title.size());
        return len;
    };

    // Cover: the lines before the first declaration, abstract or contents title, the first
    // section break or the first chapter. Real covers set their fields in a table after many empty
    // lines, so table cells and text boxes count and empty lines do not; cover forms space their
    // labels out ("姓    名："), so white space inside a text does not count either.
    // A section of a line or two beside the cover's own (the date set to the page's foot, a
    // classification line above it) is the cover's still; sections before any text are passed over.
    std::size_t section_end = paras.size();
    std::size_t taken = 0;  // lines with text of the sections taken
    for (const docxutils::Section& s : stats.sections) {
        std::size_t lines = 0;
        for (std::size_t i = s.first; i < s.end && i < paras.size(); ++i)
            if (!text::strip_view(paras[i].text).empty()) ++lines;
        if (lines == 0) continue;
        if (taken > kCoverTailLines && lines > kCoverTailLines) break;
        section_end = s.end;
        taken += lines;
    }
    std::vector<std::size_t> cover;  // record positions
    std::vector<std::string> scan;   // their texts, white space removed
    // Many covers print the school's name as its emblem, a picture above the title.
    bool emblem = false;
    for (std::size_t i = 0; i < std::min({limit, section_end, paras.size()}) && scan.size() < kCoverLines; ++i) {
        std::string t = text::remove_spaces(paras[i].text);
        if (t.empty()) {
            emblem = emblem || (scan.size() < kEmblemBefore && paras[i].holds_picture);
            continue;
        }
        if (paras[i].in_toc || is_contents_title(t) || is_declaration_title(paras[i]) || abstract_title_len(t) > 0) break;
        cover.push_back(i);
        scan.push_back(std::move(t));
    }
    if (!any_text_contains(scan, _COVER_KEYWORDS)) {
        out.push_back({"info", "未在论文开头（声明、摘要、目录之前）检测到典型封面关键词（毕业论文/分类号/密级/UDC/学校代码等），若文档确实含封面请忽略此提示。"});
    } else {
        std::vector<std::string> missing;
        for (const CoverField& f : _COVER_FIELDS) {
            if (any_text_contains(scan, f.keywords)) continue;
            if (f.label == "学校/单位名" && emblem) continue;
            // Covers print the title without a label, as their largest centred line.
            if (f.label == "论文题目" && has_unlabelled_title(paras, cover, scan, styles, defaults)) continue;
            missing.push_back(f.label);
        }
        if (!missing.empty())
            out.push_back({"低", "封面区域可能缺少：" + text::join(missing, "、") + "（结构页各校差异大，建议对照学校模板确认）。"});
        else
            out.push_back({"info", "封面要素（学校/题目/作者/导师/专业/日期）基本齐全。"});
    }

    // Abstract. Cover, declaration and task-book pages often fill the first thirty paragraphs, so
    // the title is looked for in every paragraph before the first chapter heading, contents
    // entries left out; white space inside a title ("摘    要") does not count.
    // The abstract's text: what its title paragraph holds after the title, and the paragraphs
    // after it up to its keyword line or the English abstract, whose length is its own.
    std::optional<std::size_t> abstract_idx;
    std::string body;
    for (std::size_t i = 0; i < limit && !abstract_idx; ++i) {
        if (paras[i].in_toc) continue;
        const std::string t = text::remove_spaces(paras[i].text);
        const std::size_t title_len = abstract_title_len(t);
        if (title_len == 0) continue;
        abstract_idx = i;
        body = text::strip_chars(t.substr(title_len), U"：:");
    }
    if (!abstract_idx) {
        out.push_back({"info", "未在第一章之前检测到「摘要/Abstract」标题。"});
    } else {
        const std::size_t from = *abstract_idx + 1;
        // The title is read without a text box of instructions it anchors.
        auto english_title = [&](std::size_t i) {
            const std::string t = text::remove_spaces(docxutils::title_text(paras[i]));
            return !paras[i].in_toc && (text::starts_with(t, "ABSTRACT") || text::starts_with(t, "Abstract"));
        };
        // The abstract in the other language that follows ends this one; a keyword line after
        // it is its own, and empty lines of a template's layout may stand between.
        std::optional<std::size_t> second;
        for (std::size_t i = from; i < limit && !second; ++i)
            if (english_title(i)) second = i;
        const std::size_t to = second ? *second : std::min(limit, from + kAbstractLookAhead);
        bool has_keywords = false, ended = false;
        for (std::size_t i = from; i < to; ++i) {
            const std::string t = text::remove_spaces(paras[i].text);
            if (is_keyword_line(t)) {
                has_keywords = true;
                ended = true;
                continue;
            }
            if (!ended) body += t;
        }
        if (!has_keywords)
            out.push_back({"低", "摘要区域未检测到「关键词/Key Words」标记，中文摘要通常需附3–5个关键词。"});
        if (second && *second != *abstract_idx) {
            bool en_keywords = false;
            for (std::size_t i = *second + 1; i < limit && !en_keywords; ++i)
                en_keywords = is_keyword_line(text::remove_spaces(paras[i].text));
            if (!en_keywords)
                out.push_back({"低", "英文摘要（Abstract）未检测到「Key Words」关键词行，英文摘要通常需附 3–5 个关键词。"});
        }
        const std::size_t len = text::length(body);
        if (len < kAbstractMin)
            out.push_back({"低", "摘要正文较短（约 " + std::to_string(len) + " 字，<100字），多数学校要求中文摘要 300–500 字以上。"});
        else if (has_keywords)
            out.push_back({"info", "摘要区域检测到关键词，摘要正文约 " + std::to_string(len) + " 字。"});
    }

    // Declaration: schools print it after the cover, after the abstract or after the references.
    if (std::any_of(paras.begin(), paras.end(), [](const docxutils::ParagraphRecord& p) { return is_declaration_title(p); }))
        out.push_back({"info", "检测到声明页（原创性声明/版权授权书）。"});
    else
        out.push_back({"低", "未检测到「原创性声明/学位论文版权使用授权书」，多数学校要求论文包含学术诚信声明页。"});

    // Heading styles: Word builds its contents from the built-in heading styles only, so headings
    // recognised by their numbering alone do not count here.
    const long long heading_styled = stats.heading_builtin;
    if (heading_styled == 0)
        out.push_back({"低", "未检测到使用 Word 标题样式（Heading1/2/3）的段落，Word 可能无法自动生成目录。建议使用 headings-fix 套标题样式。"});
    else
        out.push_back({"info", "检测到 " + std::to_string(heading_styled) + " 处使用标题样式的段落，Word 可据此生成目录。"});

    // Acknowledgement and appendix: anywhere in the document
    bool ack_hit = false, appx_hit = false;
    for (const docxutils::ParagraphRecord& p : paras) {
        if (ack_hit && appx_hit) break;
        const auto key = title_key(p.text);
        if (!key) continue;
        ack_hit = ack_hit || is_ack_title(*key);
        appx_hit = appx_hit || is_appendix_title(*key);
    }
    // Requirements typed into the manual form have no school template behind them.
    const std::string source = manual ? "您填写的格式要求" : "学校模板";
    if (ack_hit)
        out.push_back({"info", "检测到「致谢」页（修正工具可按" + source + "套用其格式）。"});
    else
        out.push_back({"低", "未检测到「致谢」页（部分学校要求论文含致谢，请按学校要求确认）。"});
    if (appx_hit)
        out.push_back({"info", "检测到「附录」页（修正工具可按" + source + "套用其格式）。"});
    else
        out.push_back({"低", "未检测到「附录」页（若论文含附录，修正工具可按" + source + "套用格式）。"});

    return out;
}

}  // namespace vlm::format_checker
