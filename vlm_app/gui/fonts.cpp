/*
 * Creates the named fonts of _FONT_BASE with a family the system has, and resizes them by a
 * factor. _init_fonts has to run before _apply_scale, which configures fonts by name. The factor
 * last applied is kept in cur_scale, from which _geo sizes dialogs, so a dialog measured before a
 * rescale keeps the older proportions.
 */
#include "vlm_app/gui/fonts.hpp"

#include "vlm_app/gui/theme.hpp"
#include "vlm_app/platform/fileio.hpp"
#include "vlm_app/platform/text.hpp"

#include <sys/utsname.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace vlm::gui {

namespace {

// Window thread only, like every font operation.
double cur_scale = 1.0;

const std::map<std::string, std::string, std::less<>> kaiti_sub{{"Linux", "Noto Serif CJK SC"},
                                                                {"Darwin", "STKaiti"}};
const std::map<std::string, std::string, std::less<>> heiti_sub{{"Linux", "Noto Sans CJK SC"},
                                                                {"Darwin", "PingFang SC"}};

// A failed uname gives an empty name, which matches no entry of the substitute tables, so _resolve
// then keeps the family it was asked for.
std::string system_name() {
    struct utsname u {};
    if (uname(&u) != 0) return {};
    return u.sysname;
}

using fileio::is_regular_file;

}  // namespace

std::string _resolve(std::string_view fam, const std::set<std::string>& fams, std::string_view sysname) {
    if (fams.count(std::string(fam))) return std::string(fam);
    const auto& table = fam == "KaiTi" ? kaiti_sub : heiti_sub;
    auto it = table.find(sysname);
    if (it != table.end() && !it->second.empty() && fams.count(it->second)) return it->second;
    return std::string(fam);
}

double clamp_scale(double factor) { return std::max(0.8, std::min(1.0, factor)); }

int scaled_size(int base, double factor) {
    // nearbyint under the default rounding mode sends halves to the even neighbour.
    return std::max(9, static_cast<int>(std::nearbyint(base * factor)));
}

void _init_fonts(tk::Interp& tk) {
    std::set<std::string> fams;
    for (auto& f : tk::split_list(tk, tk.call({"font", "families"}))) fams.insert(std::move(f));
    const std::string sys = system_name();
    for (const FontBase& f : _FONT_BASE) {
        tk::Words cmd{"font", "create", std::string(f.key), "-family", _resolve(f.family, fams, sys), "-size",
                      std::to_string(f.size)};
        if (f.bold) {
            cmd.push_back("-weight");
            cmd.push_back("bold");
        }
        tk.call(cmd);
    }
}

// Sizes are worked out from the table's base size and not from the current one, so repeated
// rescaling does not add up rounding errors. Widgets that use a named font follow its new size by
// themselves.
void _apply_scale(tk::Interp& tk, double factor) {
    factor = clamp_scale(factor);
    cur_scale = factor;
    for (const FontBase& f : _FONT_BASE)
        tk.call({"font", "configure", f.key, "-size", std::to_string(scaled_size(f.size, factor))});
}

double current_scale() { return cur_scale; }

// The ranges are those of full-width characters. With the default pad, 导出结果 gives 4 × 2 + 2 = 10,
// and OK gives 2 + 2 = 4, raised to 6.
int _btn_display_width(std::string_view label, int pad) {
    static constexpr std::pair<char32_t, char32_t> wide[] = {
        {0x1100, 0x115F}, {0x2E80, 0xA4CF}, {0xAC00, 0xD7A3}, {0xF900, 0xFAFF},
        {0xFE30, 0xFE6F}, {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6}, {0x20000, 0x3FFFD},
    };
    int n = 0;
    for (char32_t cp : text::to_u32(label)) {
        bool w = std::any_of(std::begin(wide), std::end(wide),
                             [cp](const auto& r) { return cp >= r.first && cp <= r.second; });
        n += w ? 2 : 1;
    }
    return std::max(6, n + pad);
}

// At scale 0.8 a base of 500 × 450 comes to 400 × 360, and both sides are raised, giving
// "420x380".
std::string _geo(int w, int h) {
    const double s = cur_scale;
    int width = std::max(420, static_cast<int>(std::trunc(w * s)));
    int height = std::max(380, static_cast<int>(std::trunc(h * s)));
    char buf[48];
    std::snprintf(buf, sizeof buf, "%dx%d", width, height);
    return buf;
}

void _apply_app_icon(tk::Interp& tk, const std::string& icon_path, const std::string& win, bool as_default) {
    try {
        if (!is_regular_file(icon_path)) return;
        std::string img = tk.call({"image", "create", "photo", "-file", icon_path});
        tk.call({"wm", "iconphoto", win, img});
        if (as_default) tk.call({"wm", "iconphoto", win, "-default", img});
        // Photo images live until deleted, so the image stays with the window.
    } catch (...) {
    }
}

}  // namespace vlm::gui
