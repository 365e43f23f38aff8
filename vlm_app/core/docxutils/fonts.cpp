#include "vlm_app/core/docxutils/fonts.hpp"

#include "vlm_app/platform/text.hpp"

#include <array>
#include <set>
#include <string_view>

namespace vlm::docxutils {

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

std::optional<std::string> normalize_en_font(const std::optional<std::string>& name) {
    if (!name || name->empty()) return std::nullopt;
    if (is_cjk_font(name)) return std::nullopt;
    return name;
}

}  // namespace vlm::docxutils
