// Comment categories, page margins and reference-list splits: a template's comments gathered
// into comment specs.
#include "vlm_app/core/format_profile/spec_detail.hpp"
#include "vlm_app/core/format_profile/comment_rules.hpp"

#include "vlm_app/platform/text.hpp"

#include <array>
#include <optional>
#include <utility>

namespace vlm::format_profile {

using docxutils::CommentRecord;
using docxutils::_size_order;

namespace {

using text::contains;

// Writes every key of `spec` into cats[category], null values and lists included; the category
// takes its place in cats when it first receives something.
void lay_over(Json& cats, const std::string& category, const Json& spec) {
    Json& stored = cats[category];
    if (!stored.is_object()) stored = Json::object();
    for (auto it = spec.begin(); it != spec.end(); ++it) stored[it.key()] = it.value();
}

}  // namespace

const re::Regex& _ref_split_re() {
    static const re::Regex re(R"((?:参考文献|参考资料|引用文献|References|Bibliography)?\s*(?:内容|正文|条目)\s*[：:])");
    return re;
}

std::string _arabic_level_names(std::string_view text) {
    // "1级标题" is 一级标题; one digit only, so "11级" or "2.1级" stays as written.
    static const re::Regex re(R"((?<![\d.])(\d)(?=级))");
    static constexpr std::array<std::string_view, 10> kNumerals{"", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
    return re.sub(text, [](const re::Match& m) {
        const long long d = cn2int(m.str(1));
        return d >= 1 && d <= 9 ? std::string(kNumerals[static_cast<std::size_t>(d)]) : m.str(0);
    });
}

namespace {

// An outline level states no category: "大纲级别正文文本" names no body and "大纲级别：二级" no
// level 2. Masked after "大纲级别", a character by one of the same length, where category names
// are looked for.
std::string mask_outline_level(std::string_view text) {
    static const re::Regex outline(R"(大纲级别(?:正文|[\s:：为是]*第?[0-9一二三四五六七八九]\s*级))");
    return outline.sub(text, [](const re::Match& m) {
        const std::string all = m.str(0);
        std::string out = "大纲级别";
        for (std::size_t i = out.size(); i < all.size();) {
            const std::size_t b = i;
            text::decode(all, i);
            out += i - b == 1 ? "_" : i - b == 2 ? "\u00b7" : i - b == 3 ? "＿" : "＿_";
        }
        return out;
    });
}

// A heading level named by its number alone, at the start of a clause: "第二级标题", "四级标题",
// and "二级" followed by what it requires ("二级：黑体四号", "二级黑体四号"). Levels 1 to 3 are
// h1 to h3; a deeper one is a level of its own, whose requirements are no other level's.
struct LevelName {
    std::size_t length;  // bytes
    std::string_view category;
};
std::optional<LevelName> level_name_at(std::string_view t) {
    static const re::Regex re([] {
        std::string faces, sizes;
        for (auto f : _known_zh_fonts) faces += "|" + std::string(f);
        for (auto n : _size_order) sizes += "|" + std::string(n);
        return "^第?([一二三四五六七八九])级(?:标题|(?=[：:，,、；;。（(\\s]|为|用|是|采用|字体|字号|标宋|小标宋" + faces +
               sizes + "))";
    }());
    const auto m = re.match(t);
    if (!m) return std::nullopt;
    static constexpr std::array<std::string_view, 3> kLevels{"h1", "h2", "h3"};
    const long long n = cn2int(m->str(1));
    return LevelName{m->end_byte(0), n >= 1 && n <= 3 ? kLevels[static_cast<std::size_t>(n - 1)] : "misc"};
}

}  // namespace

std::string categorize_comment(std::optional<std::string_view> text) {
    // One digit becomes one numeral, so the first 20 characters stay the same characters.
    const std::string normalised = mask_outline_level(_arabic_level_names(text.value_or(std::string_view{})));
    const std::string_view t = normalised;
    const std::string head = text::left(t, 20);
    for (const auto& pair : _comment_cats)
        if (contains(head, pair.token)) return std::string(pair.category);
    for (const auto& pair : _comment_cats)
        if (contains(t, pair.token)) return std::string(pair.category);
    return "misc";
}

std::vector<CommentPart> _comment_parts(std::optional<std::string_view> text) {
    const std::string normalised = _arabic_level_names(text.value_or(std::string_view{}));
    const std::string masked = mask_outline_level(normalised);  // the same byte positions
    const std::string_view t = masked;
    // A category's name opens a clause: it stands first or after a mark or a blank ("与正文空一行"
    // speaks of the body only in passing).
    static constexpr std::u32string_view kClauseMarks = U"；;。，,、：:（(）)\n\r\t ";
    struct Named {
        std::size_t at;
        std::string_view category;
    };
    std::vector<Named> named;
    char32_t prev = U'；';
    for (std::size_t i = 0; i < t.size();) {
        const std::size_t start = i;
        const char32_t c = text::decode(t, i);
        if (kClauseMarks.find(prev) != std::u32string_view::npos || text::is_space(prev)) {
            // The longest name here: "二级节标题" rather than "节标题".
            const CommentCat* best = nullptr;
            for (const auto& pair : _comment_cats)
                if (t.substr(start).starts_with(pair.token) && (!best || pair.token.size() > best->token.size()))
                    best = &pair;
            const std::optional<LevelName> level = level_name_at(t.substr(start));
            if (level && (!best || level->length > best->token.size())) {
                named.push_back({start, level->category});
                prev = U'\0';
                i = start + level->length;
                continue;
            }
            if (best) {
                named.push_back({start, best->category});
                prev = U'\0';
                i = start + best->token.size();
                continue;
            }
        }
        prev = c;
    }
    bool several = false, levels_only = true;
    for (const Named& n : named) {
        several = several || n.category != named.front().category;
        levels_only = levels_only && (n.category == "h1" || n.category == "h2" || n.category == "h3" || n.category == "misc");
    }
    // Attributes written before the first name belong to no category it could tell: such a
    // comment stays whole. Before names of heading levels alone, that opening is an aside on
    // headings in general (「标题的字级、字体（…可加黑或不加黑）一级标题…；二级标题…」) and states
    // nothing for any one level.
    std::size_t opening = 0;
    if (several && !parse_comment_spec(t.substr(0, named.front().at)).empty()) {
        if (levels_only)
            opening = named.front().at;
        else
            several = false;
    }
    if (!several) return {{categorize_comment(text), std::string(text.value_or(std::string_view{}))}};
    std::vector<CommentPart> out;
    for (std::size_t k = 0; k < named.size(); ++k) {
        const std::size_t from = k == 0 ? opening : named[k].at;
        const std::size_t to = k + 1 < named.size() ? named[k + 1].at : t.size();
        out.push_back({std::string(named[k].category), normalised.substr(from, to - from)});
    }
    return out;
}

PageSpec parse_page_spec(std::optional<std::string_view> text) {
    const std::string_view t = text.value_or(std::string_view{});
    static const re::Regex top(R"(上[—\-~]?\s*([\d.]+)\s*cm)");
    static const re::Regex bottom(R"(下[—\-~]?\s*([\d.]+)\s*cm)");
    static const re::Regex left(R"(左[—\-~]?\s*([\d.]+)\s*cm)");
    static const re::Regex right(R"(右[—\-~]?\s*([\d.]+)\s*cm)");
    static const re::Regex header(R"(页眉[边距]?\s*([\d.]+)\s*cm)");
    static const re::Regex footer(R"(页脚[边距]?\s*([\d.]+)\s*cm)");
    const std::array<std::pair<const char*, const re::Regex*>, 6> keys{{
        {"top_cm", &top}, {"bottom_cm", &bottom}, {"left_cm", &left},
        {"right_cm", &right}, {"header_cm", &header}, {"footer_cm", &footer},
    }};
    Json page = Json::object();
    for (const auto& [key, re] : keys) {
        // A run that forms no decimal ("2..5") leaves that margin unstated.
        if (auto m = re->search(t))
            if (auto v = detail::read_decimal(m->str(1))) page[key] = *v;
    }
    return page;
}

RefCommentParts split_reference_comment(std::optional<std::string_view> text) {
    const std::string_view t = text.value_or(std::string_view{});
    auto m = _ref_split_re().search(t);
    if (!m) return {std::nullopt, std::string(t)};
    static constexpr std::array<std::string_view, 8> trailing{"。", ".", "，", ",", "；", ";", " ", "\t"};
    // Only trailing marks go; strip_chars would take leading ones as well.
    std::string_view heading = t.substr(0, m->start_byte(0));
    for (bool again = true; again;) {
        again = false;
        for (auto mark : trailing) {
            if (heading.ends_with(mark)) {
                heading.remove_suffix(mark.size());
                again = true;
            }
        }
    }
    return {std::string(heading), text::strip(t.substr(m->end_byte(0)))};
}

CommentSpecs extract_comment_specs(const std::vector<CommentRecord>& comments) {
    Json cats = Json::object();
    Json page = nullptr;
    for (const auto& record : comments) {
        for (const CommentPart& part : _comment_parts(record.text)) {
            const std::string& t = part.text;
            const std::string& cat = part.category;
            if (cat == "page") {
                page = parse_page_spec(t);
                continue;
            }
            if (cat == "misc") continue;
            if (cat == "reference") {
                const RefCommentParts parts = split_reference_comment(t);
                if (parts.heading && !parts.heading->empty()) {
                    const Json heading_spec = parse_comment_spec(*parts.heading);
                    if (!heading_spec.empty()) lay_over(cats, "reference_heading", heading_spec);
                    if (!parts.content.empty()) {
                        const Json content_spec = parse_comment_spec(parts.content);
                        if (!content_spec.empty()) lay_over(cats, "reference", content_spec);
                    }
                    continue;
                }
            }
            const Json spec = parse_comment_spec(t);
            if (!spec.empty()) lay_over(cats, cat, spec);
        }
    }
    Json result = Json::object();
    result["cats"] = std::move(cats);
    result["page"] = std::move(page);
    result["count"] = static_cast<long long>(comments.size());
    return result;
}

}  // namespace vlm::format_profile
