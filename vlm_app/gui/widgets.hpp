#pragma once
// Small helpers for building widgets by toolkit path.
#include "vlm_app/platform/text.hpp"

#include <string>
#include <string_view>

namespace vlm::gui {

// The path of a child widget: ".a" under ".", ".p.a" under ".p".
inline std::string widget_path(const std::string& parent, std::string_view name) {
    return (parent == "." ? std::string() : parent) + "." + std::string(name);
}

// A toolkit number as a whole number; 0 when it does not read as one.
inline int to_int(const std::string& v) {
    auto n = text::parse_int(v);
    return n ? static_cast<int>(*n) : 0;
}

}  // namespace vlm::gui
