#pragma once
#include <optional>
#include <string>

namespace vlm::docxutils {

// Whether a font name names a Chinese font (by the known names and name fragments).
bool is_cjk_font(const std::optional<std::string>& name);
// The name unchanged, or none when it is empty or a Chinese font.
std::optional<std::string> normalize_en_font(const std::optional<std::string>& name);

}  // namespace vlm::docxutils
