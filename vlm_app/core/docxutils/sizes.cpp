// Chinese size names.
#include "vlm_app/core/docxutils/sizes.hpp"

namespace vlm::docxutils {

std::optional<int> size_half_points(std::string_view name) {
    for (const auto& entry : SIZE_MAP)
        if (entry.name == name) return entry.half_points;
    return std::nullopt;
}

std::string align_words(std::string_view jc) {
    if (jc == "left" || jc == "start") return "左对齐";
    if (jc == "right" || jc == "end") return "右对齐";
    if (jc == "center") return "居中";
    if (jc == "both") return "两端对齐";
    if (jc == "distribute") return "分散对齐";
    return std::string(jc);
}

}  // namespace vlm::docxutils
