/*
 * Tells Chinese fonts from others and decides whether two font names mean the same font. Both
 * tests first trim the name and fold its letter case, so the tables here are matched in lower
 * case. The Chinese test looks for known names and then fragments, while the comparison maps Latin
 * and GB2312 aliases to one Chinese name. The two use separate tables, so a font added to one is
 * not known to the other.
 */
#include "vlm_app/core/docxutils/fonts.hpp"

#include "vlm_app/platform/text.hpp"

#include <array>
#include <utility>
#include <set>
#include <string_view>

namespace vlm::docxutils {

// Entries must be in lower case, as is_cjk_font looks up the folded name; a capital letter here
// would never match.
const std::set<std::string, std::less<>> _cjk_font_names = {
    "仿宋", "华文中宋", "华文仿宋", "华文宋体", "华文楷体", "华文黑体", "姚体", "宋体", "幼圆",
    "微软雅黑", "微软雅黑 light", "思源宋体", "思源黑体", "文泉驿", "新宋体", "方正书宋", "方正仿宋",
    "方正楷体", "方正黑体", "楷体", "琥珀", "等线", "苹方", "隶书", "黑体",
    "dengxian", "fangsong", "fangsong gbk", "fangzheng", "fzshusong", "heiti sc", "kaiti", "kaiti sc",
    "microsoft yahei", "microsoft yahei light", "noto sans cjk", "noto serif cjk", "nsimsun", "pingfang sc",
    "pingfang tc", "simhei", "simsun", "songti sc", "source han sans", "source han serif", "stfangsong",
    "stheiti", "stkaiti", "stsong", "stxihei", "stzhongsong", "yahei",
};

namespace {
// Found anywhere in the folded name, so variants need no entry of their own: "Source Han Sans CN"
// is not in the set but holds "source han". A short fragment added here also claims every Latin
// font whose name contains it.
constexpr std::array<std::string_view, 18> kFragments = {
    "song",    "hei",         "kai",           "fang",          "simsun",  "simhei",
    "yahei",   "kaiti",       "fangsong",      "stzhongsong",   "stkaiti", "stsong",
    "stxihei", "pingfang",    "source han",    "noto serif cjk", "noto sans cjk", "dengxian",
};
}  // namespace

bool is_cjk_font(const std::optional<std::string>& name) {
    if (!name || name->empty()) return false;
    std::string s = text::strip(*name);
    if (s.empty()) return false;
    std::string low = text::lower(s);
    if (_cjk_font_names.count(low)) return true;
    for (auto f : kFragments)
        if (low.find(f) != std::string::npos) return true;
    return false;
}

namespace {

// The Latin names under which Chinese fonts are saved, and the old GB2312 names, with the
// Chinese name each stands for.
constexpr std::array<std::pair<std::string_view, std::string_view>, 23> kFontAliases{{
    {"simhei", "黑体"},         {"simsun", "宋体"},           {"nsimsun", "新宋体"},
    {"kaiti", "楷体"},          {"kaiti_gb2312", "楷体"},     {"楷体_gb2312", "楷体"},
    {"fangsong", "仿宋"},       {"fangsong_gb2312", "仿宋"},  {"仿宋_gb2312", "仿宋"},
    {"microsoft yahei", "微软雅黑"}, {"dengxian", "等线"},      {"lisu", "隶书"},
    {"youyuan", "幼圆"},        {"stsong", "华文宋体"},       {"stkaiti", "华文楷体"},
    {"stfangsong", "华文仿宋"}, {"stzhongsong", "华文中宋"},  {"stxihei", "华文细黑"},
    {"stheiti", "华文黑体"},
    // The names 方正小标宋 is installed under; comments name it without its suffix.
    {"方正小标宋简体", "方正小标宋"}, {"方正小标宋_gbk", "方正小标宋"}, {"fzxiaobiaosong-b05s", "方正小标宋"},
    {"fzxiaobiaosong-b05", "方正小标宋"},
}};

std::string canonical_font(std::string_view name) {
    std::string s = text::lower(text::strip(name));
    // A name without an alias comes back folded, so "Arial" and "arial" still compare equal.
    for (const auto& [alias, chinese] : kFontAliases)
        if (s == alias) return std::string(chinese);
    return s;
}

}  // namespace

bool same_font(std::string_view a, std::string_view b) {
    // Nearly every run names the font it is required to: the names need no folding then.
    if (a == b && a.find(';') == std::string_view::npos) return !text::strip_view(a).empty();
    // One shared alternative is enough: "宋体;SimSun" against "SimSun" matches at once, as both
    // sides become "宋体". Blank pieces are skipped, or two stray semicolons would make different
    // lists equal.
    for (std::string_view x : text::split(a, ";"))
        for (std::string_view y : text::split(b, ";"))
            if (!text::strip(x).empty() && canonical_font(x) == canonical_font(y)) return true;
    return false;
}

std::optional<std::string> normalize_en_font(const std::optional<std::string>& name) {
    if (!name || name->empty()) return std::nullopt;
    if (is_cjk_font(name)) return std::nullopt;
    return name;
}

}  // namespace vlm::docxutils
