// Cover, abstract, declaration, heading-style use, acknowledgement and appendix: a read-only
// diagnosis whose messages the report readers match word for word.
#include "vlm_app/core/format_checker/diagnosis.hpp"
#include "vlm_app/platform/text.hpp"

#include <algorithm>

namespace vlm::format_checker {

namespace {

// Cover, abstract and declaration stand among the first paragraphs.
constexpr std::size_t kScanWindow = 30;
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
    if (text::length(k) > kLongestTitle) return std::nullopt;
    return text::lower(k);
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

Issues check_structural_pages(const Paragraphs& paras, const DocumentStats& stats, bool manual) {
    Issues out;

    // Cover forms space their labels out ("姓    名："), so white space inside a text does not
    // count in these substring tests.
    std::vector<std::string> scan;
    for (std::size_t i = 0; i < paras.size() && i < kScanWindow; ++i) scan.push_back(text::remove_spaces(paras[i].text));

    // Cover
    if (!any_text_contains(scan, _COVER_KEYWORDS)) {
        out.push_back({"info", "未在前30段检测到典型封面关键词（毕业论文/分类号/密级/UDC/学校代码等），若文档确实含封面请忽略此提示。"});
    } else {
        std::vector<std::string> missing;
        for (const CoverField& f : _COVER_FIELDS)
            if (!any_text_contains(scan, f.keywords)) missing.push_back(f.label);
        if (!missing.empty())
            out.push_back({"低", "封面区域可能缺少：" + text::join(missing, "、") + "（结构页各校差异大，建议对照学校模板确认）。"});
        else
            out.push_back({"info", "封面要素（学校/题目/作者/导师/专业/日期）基本齐全。"});
    }

    // Abstract. Cover, declaration and task-book pages often fill the first thirty paragraphs, so
    // the title is looked for in every paragraph before the first chapter heading, contents
    // entries left out; white space inside a title ("摘    要") does not count.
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
    static const std::vector<std::string> keyword_labels = [] {
        std::vector<std::string> out;
        for (const std::string& k : _KEYWORDS_LABELS) out.push_back(text::remove_spaces(k));
        return out;
    }();
    // The abstract's text: what its title paragraph holds after the title, and the paragraphs
    // after it up to its keyword line or the English abstract, whose length is its own.
    std::optional<std::size_t> abstract_idx;
    std::string body;
    for (std::size_t i = 0; i < limit && !abstract_idx; ++i) {
        if (paras[i].in_toc) continue;
        const std::string t = text::remove_spaces(paras[i].text);
        std::size_t title_len = 0;  // of the longest title it begins with
        for (const std::string& title : abstract_titles)
            if (text::starts_with(t, title)) title_len = std::max(title_len, title.size());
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
            if (contains_any(t, keyword_labels)) {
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
                en_keywords = contains_any(text::remove_spaces(paras[i].text), keyword_labels);
            if (!en_keywords)
                out.push_back({"低", "英文摘要（Abstract）未检测到「Key Words」关键词行，英文摘要通常需附 3–5 个关键词。"});
        }
        const std::size_t len = text::length(body);
        if (len < kAbstractMin)
            out.push_back({"低", "摘要正文较短（约 " + std::to_string(len) + " 字，<100字），多数学校要求中文摘要 300–500 字以上。"});
        else if (has_keywords)
            out.push_back({"info", "摘要区域检测到关键词，摘要正文约 " + std::to_string(len) + " 字。"});
    }

    // Declaration
    if (any_text_contains(scan, _DECLARATION_KEYWORDS))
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
