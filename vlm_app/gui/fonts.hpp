#pragma once
// Named fonts: family resolution, creation, scaling with the window, button widths and dialog
// geometry. The pure parts take their inputs as arguments so they can be tested without a display.
#include "vlm_app/gui/tk.hpp"

#include <set>
#include <string>
#include <string_view>

namespace vlm::gui {

// The family a named font is created with: the family itself when installed, else the system's
// substitute ("KaiTi" → serif CJK, any other → sans CJK) when that is installed, else the family
// unchanged for the toolkit to replace.
std::string _resolve(std::string_view fam, const std::set<std::string>& fams, std::string_view sysname);

// Clamps a width factor into the range the fonts follow (0.8 to 1.0).
double clamp_scale(double factor);
// A named font's size at a factor: base × factor to the nearest whole number, halves to even,
// never below 9.
int scaled_size(int base, double factor);

// Creates every named font of the table (once, on the window thread, before any widget).
void _init_fonts(tk::Interp& tk);
// Resizes every named font for a width factor and records the clamped factor.
void _apply_scale(tk::Interp& tk, double factor);
// The scale factor in force (1.0 until the first rescale).
double current_scale();

// The width option that shows a themed button's label whole: full-width characters count two.
int _btn_display_width(std::string_view text, int pad = 2);
// "%dx%d" of a dialog's base size at the current scale, at least 420 × 380.
std::string _geo(int w, int h);

// The application icon on `win`, and with `as_default` on every later window; silent on failure.
void _apply_app_icon(tk::Interp& tk, const std::string& icon_path, const std::string& win, bool as_default = false);

}  // namespace vlm::gui
