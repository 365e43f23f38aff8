#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace vlm::docxutils {

// Whether a font name names a Chinese font (by the known names and name fragments).
bool is_cjk_font(const std::optional<std::string>& name);
// Whether two font names name one font: the same text, a Chinese font and its Latin name
// ("黑体" and "SimHei", "楷体_GB2312" and "KaiTi"), letter case and blanks at the ends aside; a
// name listing alternatives ("宋体;SimSun", as some word processors save it) names each of them.
bool same_font(std::string_view a, std::string_view b);
// The name unchanged, or none when it is empty or a Chinese font.
std::optional<std::string> normalize_en_font(const std::optional<std::string>& name);

}  // namespace vlm::docxutils
