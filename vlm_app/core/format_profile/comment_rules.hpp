#pragma once
// Format requirements as schools write them into template comments: the comment text parser, comment categories and page margins, and the comment-derived spec block.
//
// LevelSpec: a JSON object holding only the requirements its source states, in the order the
// writer added them. An absent key states nothing; null (in indent_chars or line_val) means the
// property was named without a readable number. Keys: zh_font, zh_font_also (the other faces a
// comment allows beside zh_font, a list), en_font, sz (half-points, whole),
// size (display text), bold, align, indent_type, indent_chars, hanging_cm, hanging_chars,
// hanging_tiers ([{digits, cm|chars}] ascending by digits), before_pt, after_pt, line_rule,
// line_val, page_break_before, outline_level (0 = body text). Whole numbers are JSON integers,
// centimetres and character counts of hanging indents are reals; a first-line indent a template
// shows counts to the nearest half character, a whole count an integer and a half a real.
//
// PageSpec: top_cm, bottom_cm, left_cm, right_cm, header_cm, footer_cm, each a real, each only
// when the comment states it.
//
// CommentSpecs: {cats: category -> LevelSpec, page: PageSpec or null, count: records given}.
//
// None of these functions throws on any text, however odd; a missing text is passed as nullopt
// and behaves as "".
#include "vlm_app/core/docxutils/readers.hpp"
#include "vlm_app/core/docxutils/sizes.hpp"
#include "vlm_app/platform/json.hpp"
#include "vlm_app/platform/regex.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vlm::format_profile {

using LevelSpec = Json;
using PageSpec = Json;
using CommentSpecs = Json;

// A number in decimal digits (any script) or in Chinese numerals up to ninety-nine; 0 for
// anything else, none included. A digit run too large for 64 bits gives 0.
long long cn2int(std::optional<std::string_view> value);

// ---- Comment text parser ----

// Chinese font names recognised without the words "中文字体"; the order decides between two.
// 方正小标宋 stands for every 标宋 face however written (「小标宋」, 「标宋体」), and neither it nor
// 华文中宋 is 宋体.
inline constexpr std::array<std::string_view, 11> _known_zh_fonts{
    "微软雅黑", "方正小标宋", "华文中宋", "华文行楷", "华文新魏", "黑体", "宋体", "楷体", "仿宋", "隶书", "幼圆",
};

// Whether the text states any format at all (a size, "pt" in any case, or bold).
bool _has_fmt_signal(std::string_view text);

// The text with sizes written in Arabic digits in their Chinese form: "小3号" as "小三号", "4号" as
// "四号"; one digit 1 to 8 only, so "12号" and "10.5号" stay as written.
std::string _arabic_size_names(std::string_view text);

// The requirements that one comment text states, keys in the fixed rule order. Sizes in Arabic
// digits count as their Chinese names; a known font right after a size is that size's font. A
// phrase naming two faces (「标宋黑体」, 「标宋（或黑体）」) allows either: zh_font is the one the
// table order chooses, zh_font_also lists the others.
LevelSpec parse_comment_spec(std::optional<std::string_view> text);

// ---- Comment categories ----

struct CommentCat {
    std::string_view category;
    std::string_view token;
};

// (category, token) pairs; the first pair that applies wins, so a longer token always stands
// before a shorter token of another category that it contains.
inline constexpr std::array<CommentCat, 57> _comment_cats{{
    {"h1", "一级标题"},
    {"h1", "章节标题"},
    {"h1", "章标题"},
    {"h3", "二级节标题"},
    {"h3", "二级节"},
    {"h2", "一级节标题"},
    {"h2", "一级节"},
    {"h2", "二级标题"},
    {"h3", "小节标题"},
    {"h2", "节标题"},
    {"h3", "三级标题"},
    {"conclusion", "结论标题"},
    {"ack_title", "致谢标题"},
    {"appendix_title", "附录标题"},
    {"ack", "致谢"},
    {"ack", "Acknowledgement"},
    {"ack", "Acknowledgements"},
    {"ack", "Acknowledgment"},
    {"ack", "Acknowledgments"},
    {"appendix", "附录"},
    {"appendix", "Appendix"},
    {"appendix", "Appendices"},
    {"toc", "目录"},
    {"figure_note", "图注"},
    {"figure_note", "图片来源"},
    {"figure_note", "图源"},
    {"figure_note", "图下说明"},
    {"figure", "图题"},
    {"figure", "图名"},
    {"figure", "图标题"},
    {"figure", "图表标题"},
    {"figure", "插图标题"},
    {"table_note", "表注"},
    {"table_note", "数据来源"},
    {"table_note", "资料来源"},
    {"table_note", "来源说明"},
    {"table_note", "注记"},
    {"table", "表题"},
    {"table", "表头"},
    {"table", "表标题"},
    {"table", "图表标题"},
    {"footnote", "脚注"},
    {"reference", "参考文献"},
    {"reference", "参考资料"},
    {"reference", "引用文献"},
    {"reference", "References"},
    {"reference", "Bibliography"},
    {"reference_heading", "__REF_HEADING__"},
    {"en_keywords", "Key words"},
    {"keywords", "关键词"},
    {"en_abstract", "英文摘要"},
    {"abstract_title", "摘要标题"},
    {"abstract", "摘要"},
    {"title", "题目"},
    {"title", "论文题目"},
    {"page", "页边距"},
    {"body", "正文"},
}};

// Where a reference-list comment turns from the heading to the entries ("参考文献内容：").
const re::Regex& _ref_split_re();

// The text with level words written in Arabic digits in their Chinese form: "1级标题" as
// "一级标题"; one digit 1 to 9 only.
std::string _arabic_level_names(std::string_view text);
// The category of a comment: a category of _comment_cats, or "misc". A token within the first
// 20 characters outweighs every token after them; "2级标题" is read as 二级标题.
std::string categorize_comment(std::optional<std::string_view> text);

// A comment split by the categories it names at the start of a clause ("一级标题：黑体三号；
// 二级标题 4号宋体加粗"): each category with the text from its name to the next one's, the text
// before the first name going with the first. A comment naming fewer than two categories so, or
// stating attributes before the first name, is one part, of the category categorize_comment
// gives it. "大纲级别正文文本" names an outline level, not the body, here and in categorize_comment.
struct CommentPart {
    std::string category;
    std::string text;
    bool operator==(const CommentPart&) const = default;
};
std::vector<CommentPart> _comment_parts(std::optional<std::string_view> text);

// Page margins stated by a comment, in centimetres.
PageSpec parse_page_spec(std::optional<std::string_view> text);

struct RefCommentParts {
    std::optional<std::string> heading;  // none when the text holds no marker; may be ""
    std::string content;
    bool operator==(const RefCommentParts&) const = default;
};

// Splits a reference-list comment at its first entries marker; the marker belongs to neither part.
RefCommentParts split_reference_comment(std::optional<std::string_view> text);

// All comments of a template read as requirements, each part of a comment (_comment_parts) for
// its own category, later comments of a category winning key by key.
CommentSpecs extract_comment_specs(const std::vector<docxutils::CommentRecord>& comments);

// ---- Spec block and merging ----

// The category keys that the `spec` block names on their own, in block order.
inline constexpr std::array<std::string_view, 21> _spec_cat_keys{
    "h1",         "h2",        "h3",     "body",          "abstract", "abstract_title", "keywords",
    "toc",        "reference", "reference_heading", "figure", "table", "footnote",     "title",
    "conclusion", "ack",       "ack_title", "appendix", "appendix_title", "en_abstract", "en_keywords",
};

// The profile's spec block (26 keys) from comment specs; missing keys count as empty. Throws
// vlm::Error when the input or its cats is present but not an object.
Json _build_spec(const CommentSpecs& comment_specs);

// A copy of `base` with every non-null value of `over` laid over it: a replaced key keeps its
// place, a new key goes to the end. Either may be null. Throws vlm::Error when either is neither
// an object nor null.
LevelSpec _merge_specs(const Json& base, const Json& over);

}  // namespace vlm::format_profile
