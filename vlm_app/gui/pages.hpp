#pragma once
// Scrolling pages of fixed text: the building blocks and the about and help windows.
#include "vlm_app/gui/theme.hpp"
#include "vlm_app/gui/tk.hpp"

#include <string>
#include <string_view>

namespace vlm::gui {

// Turns the fresh top-level `parent` into a vertically scrolling page (canvas, permanent scroll
// bar, an inner frame always as wide as the canvas) and returns the inner frame.
std::string _scroll_frame(tk::Interp& tk, const std::string& parent, std::string_view bg = PAPER);
// From the container's next size change on, the label wraps (wrap_lines) at the container's width
// less 2 × padx + extra whenever that is more than 80 pixels. Returns the label.
std::string _auto_wrap(tk::Interp& tk, const std::string& lbl, const std::string& container, int padx, int extra = 0);
// Breaks `text` into lines no wider than `width` pixels in `font` as Chinese is set: between any
// two wide characters and at spaces, never before a closing sign or after an opening one. The
// toolkit breaks only at spaces, leaving a closing sign alone at the start of a line. Line breaks
// of the text stay.
std::string wrap_lines(tk::Interp& tk, const std::string& font, const std::string& text, int width);
// Gives a label `text`, broken with wrap_lines at the label's wrap length when it has one, and
// keeps it for the label's rewrapping by _auto_wrap.
void set_wrapped_text(tk::Interp& tk, const std::string& lbl, const std::string& text);
// Units (negative = up) a page moves for a wheel event: X11 buttons 4 and 5, else a wheel delta.
int page_wheel_units(int button, int delta);

// Each call opens a new window on `parent` and returns the window's path.
std::string show_about(tk::Interp& tk, const std::string& parent);
std::string show_help(tk::Interp& tk, const std::string& parent);

}  // namespace vlm::gui
