#pragma once
// Small helpers for building widgets by toolkit path.
#include "vlm_app/gui/theme.hpp"
#include "vlm_app/gui/tk.hpp"
#include "vlm_app/platform/text.hpp"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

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

// One button of a dialog's row: its name in the row, its label, whether it is the primary one.
struct RowButton {
    std::string name, text;
    bool primary;
    std::function<void()> press;
};
// The one button row of the window's dialogs: a PAPER frame `row` packed with `pack` options,
// themed buttons in it packed from `side` with 6 pixels between them, the primary one in
// Primary.TButton. Returns the buttons' paths in the order given.
inline std::vector<std::string> button_row(tk::Interp& tk, const std::string& row, const tk::Words& pack,
                                           const std::vector<RowButton>& buttons, std::string_view side = "left") {
    tk.call({"frame", row, "-bg", PAPER});
    tk::Words p{"pack", row};
    p.insert(p.end(), pack.begin(), pack.end());
    tk.call(p);
    std::vector<std::string> out;
    for (const RowButton& b : buttons) {
        const std::string w = widget_path(row, b.name);
        tk.call({"ttk::button", w, "-text", b.text, "-style", b.primary ? "Primary.TButton" : "TButton", "-command",
                 tk.action("row_button", b.press)});
        tk.call({"pack", w, "-side", side, "-padx", "6"});
        out.push_back(w);
    }
    return out;
}

}  // namespace vlm::gui
