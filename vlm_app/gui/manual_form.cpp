// The manual format form "手动填写格式要求" and what confirming it does: the values are kept (and
// remembered or forgotten), built into a manual profile in the temporary folder, and put in use.
#include "vlm_app/gui/app.hpp"
#include "vlm_app/gui/confirm_dialog.hpp"
#include "vlm_app/gui/forms.hpp"
#include "vlm_app/gui/pages.hpp"
#include "vlm_app/gui/paths.hpp"
#include "vlm_app/gui/theme.hpp"
#include "vlm_app/gui/widgets.hpp"

#include "vlm_app/platform/text.hpp"

#include <algorithm>
#include <memory>

namespace vlm::gui {

namespace {

// The same value with the keys of every object in ascending order (UTF-8 byte order is code
// point order), as the file name of a manual profile is made from.
Json sorted_keys(const Json& v) {
    // Array order carries meaning, so it stays as it is and only the objects inside the elements
    // are reordered.
    if (v.is_array()) {
        Json out = Json::array();
        for (const auto& e : v) out.push_back(sorted_keys(e));
        return out;
    }
    if (!v.is_object()) return v;
    std::vector<std::string> keys;
    for (auto it = v.begin(); it != v.end(); ++it) keys.push_back(it.key());
    std::sort(keys.begin(), keys.end());
    Json out = Json::object();
    // Keys go in already sorted, so two maps that hold the same values give the same dump whatever
    // order their keys were added in.
    for (const auto& k : keys) out[k] = sorted_keys(v.at(k));
    return out;
}

// Text a field starts with: a text as itself, any other remembered value in its text form.
std::string field_text(const Json& v) {
    // A null starts the field empty instead of showing the text form of null.
    if (v.is_null()) return "";
    return json::to_text(v);
}

tk::Words words_of(auto const& list) {
    tk::Words out;
    for (std::string_view s : list) out.emplace_back(s);
    return out;
}

}  // namespace

// Builds the form row by row from _MANUAL_FORM(), holds it as a modal window and returns whether
// it was confirmed, with the values. Those hold only fields that were filled in or ticked, plus
// "_remember", which the caller has to take out before it stores them or builds from them.
std::pair<bool, Json> App::_manual_profile_dialog(const Json& init_in) {
    Json init = init_in.is_object() ? init_in : Json::object();
    // Works on the copy, so the caller's values stay untouched. A font the user cleared is left
    // out on confirming, so the next opening offers this default again.
    if (!json::truthy(json::get(init, "global_en_font"))) init["global_en_font"] = "Times New Roman";

    // Shared by this function and the button closures. It starts as not ok, so a window closed
    // without the confirm button counts as cancelled.
    struct Result {
        bool ok = false;
        Json values = Json::object();
    };
    auto result = std::make_shared<Result>();
    // The count is raised here and reused on the next line, giving each dialog its own window path
    // and variables: after a count of 2 they are ".manual_form3" and, for row 4,
    // "::vlm::manual3_4".
    const std::string top = ".manual_form" + std::to_string(++modal_count_);
    const std::string var_prefix = "::vlm::manual" + std::to_string(modal_count_) + "_";
    DialogView view;
    view.top = top;

    tk.call({"toplevel", top, "-background", PAPER});
    tk.call({"wm", "title", top, "手动填写格式要求"});
    tk.call({"wm", "transient", top, root});
    _place_dialog(top, 960, 780, 40, 20);
    const std::string title = widget_path(top, "title");
    tk.call({"label", title, "-text", "没有学校模板？手动录入格式要求", "-bg", PAPER, "-fg", INK, "-font",
             "F_DIALOG_TITLE"});
    tk.call({"pack", title, "-pady", "12 2"});
    const std::string sub = widget_path(top, "sub");
    tk.call({"label", sub, "-text", "留空的项按通用规范处理；字体可下拉选择，也可直接输入特殊字体。", "-bg", PAPER,
             "-fg", MUTED, "-font", "F_SMALL"});
    tk.call({"pack", sub, "-pady", "0 4"});

    const std::string body = widget_path(top, "body");
    tk.call({"frame", body, "-bg", PAPER});
    tk.call({"pack", body, "-fill", "both", "-expand", "1", "-padx", "16", "-pady", "2"});
    // The form scrolls as the about and help pages do.
    const std::string form = _scroll_frame(tk, body);
    // _scroll_frame hands back only the inner frame; the canvas that does the scrolling is its
    // parent.
    const std::string canvas = tk.call({"winfo", "parent", form});
    view.canvas = canvas;
    view.form = form;

    // What confirming needs of each input. The tag "bool" is read as a tick, and every other tag
    // as stripped text.
    struct Widget {
        std::string key, var, tag;
    };
    std::vector<Widget> widgets;
    std::vector<std::string> vars, ref_detail, wheel_targets{canvas, form};
    // True while the loop is inside the sections that the default tick hides.
    bool in_ref_detail = false;
    int row = 0;
    // Titles and fields both advance the row, so the grid row also serves as a unique suffix for
    // the widget names and variables.
    for (const FormRow& fr : _MANUAL_FORM()) {
        const std::string r = std::to_string(row);
        if (!fr.key) {
            const std::string h = widget_path(form, "h" + r);
            tk.call({"label", h, "-text", fr.label, "-bg", std::string(SECTION_BG), "-fg", std::string(SECTION_INK), "-font", "F_SMALL_B", "-anchor",
                     "w"});
            tk.call({"grid", h, "-row", r, "-column", "0", "-columnspan", "3", "-sticky", "ew", "-padx", "4", "-pady",
                     "8 3"});
            // The hidden block is found by title text: it opens at the title containing "参考文献·标题"
            // and closes at the one containing "页面边距". Renaming or moving those titles in the form
            // table changes what the tick hides.
            if (text::contains(fr.label, "参考文献·标题"))
                in_ref_detail = true;
            else if (text::contains(fr.label, "页面边距"))
                in_ref_detail = false;
            if (in_ref_detail) ref_detail.push_back(h);
            view.headers[fr.label] = h;
            wheel_targets.push_back(h);
            ++row;
            continue;
        }
        const std::string& key = *fr.key;
        const std::string kind = fr.kind.value_or("");
        const std::string lbl = widget_path(form, "l" + r);
        tk.call({"label", lbl, "-text", fr.label, "-bg", PAPER, "-fg", INK, "-font", "F_SMALL"});
        tk.call({"grid", lbl, "-row", r, "-column", "0", "-sticky", "e", "-padx", "0 8", "-pady", "3"});
        const Json& cur = json::get(init, key);
        const std::string var = var_prefix + r;
        vars.push_back(var);
        const std::string w = widget_path(form, "v" + r);
        std::string tag;
        if (kind == "zh_font" || kind == "en_font") {
            // Font boxes stay editable, so a font outside the list can be typed; the size,
            // alignment and line type boxes below are read-only and take only listed choices.
            tk.set_var(var, field_text(cur));
            tk.call({"ttk::combobox", w, "-textvariable", var, "-width", "20", "-font", "F_SMALL", "-values",
                     tk::list(kind == "zh_font" ? words_of(_MANUAL_ZH_FONTS) : words_of(_MANUAL_EN_FONTS))});
            tag = "combo_edit";
        } else if (kind == "size" || kind == "align" || kind == "line_type") {
            tk.set_var(var, field_text(cur));
            const tk::Words choices = kind == "size"    ? words_of(_MANUAL_SIZES)
                                      : kind == "align" ? words_of(_MANUAL_ALIGNS)
                                                        : words_of(_MANUAL_LINE_TYPES);
            tk.call({"ttk::combobox", w, "-textvariable", var, "-state", "readonly", "-width", "12", "-font", "F_SMALL",
                     "-values", tk::list(choices)});
            tag = "combo";
        } else if (kind == "bold" || kind == "ref_default") {
            // A missing or false value starts unticked, matching the confirm step, which stores no
            // key for an unticked box.
            tk.set_var(var, json::truthy(cur) ? "1" : "0");
            const std::string paper(PAPER);
            // The ring is the paper's colour until the box has the focus.
            tk::Words cb{"checkbutton", w, "-variable", var, "-onvalue", "1", "-offvalue", "0", "-bg", paper,
                         "-activebackground", paper, "-highlightthickness", "2", "-highlightbackground", paper,
                         "-highlightcolor", std::string(ACCENT)};
            if (kind == "ref_default")
                for (std::string_view o :
                     {std::string_view("-text"), std::string_view("使用 GB/T 7714 默认格式（下方参考文献项无需填写）"),
                      std::string_view("-font"), std::string_view("F_SMALL"), std::string_view("-fg"), INK})
                    cb.emplace_back(o);
            tk.call(cb);
            tag = "bool";
        } else {
            tk.set_var(var, field_text(cur));
            tk.call({"entry", w, "-textvariable", var, "-width", "12", "-font", "F_SMALL", "-relief", "solid", "-bd",
                     "1"});
            tag = "text";
        }
        tk.call({"grid", w, "-row", r, "-column", "1", "-sticky", "w", "-pady", "3"});
        widgets.push_back({key, var, tag});
        DialogField field{var, w, lbl, ""};
        // The default tick carries its explanation as its own text, so it gets no hint. It also
        // never joins ref_detail, or ticking it would hide the control that brings the details
        // back.
        if (kind != "ref_default") {
            if (fr.hint && !fr.hint->empty()) {
                field.hint = widget_path(form, "t" + r);
                tk.call({"label", field.hint, "-bg", PAPER, "-fg", std::string(HINT_INK), "-font", "F_FOOT", "-wraplength", "200",
                         "-justify", "left"});
                set_wrapped_text(tk, field.hint, *fr.hint);
                tk.call({"grid", field.hint, "-row", r, "-column", "2", "-sticky", "w", "-padx", "6 0", "-pady", "3"});
                wheel_targets.push_back(field.hint);
            }
            if (in_ref_detail) {
                ref_detail.push_back(lbl);
                if (!field.hint.empty()) ref_detail.push_back(field.hint);
                ref_detail.push_back(w);
            }
        }
        view.fields[key] = field;
        wheel_targets.push_back(lbl);
        wheel_targets.push_back(w);
        ++row;
    }

    // The reference details follow the default tick; hidden fields keep what they hold.
    auto use_default_var = std::find_if(widgets.begin(), widgets.end(),
                                        [](const Widget& w) { return w.key == "ref_use_default"; });
    if (use_default_var != widgets.end() && !ref_detail.empty()) {
        const std::string var = use_default_var->var;
        // "grid remove" remembers each widget's cell and padding, so a bare "grid configure" puts
        // it back where it was; "grid forget" would lose them. The captures are copies because the
        // trace runs after this block has ended.
        auto apply = [this, var, ref_detail, form] {
            const bool hide = tk.get_var(var) == "1";
            for (const auto& w : ref_detail) tk.call({"grid", hide ? "remove" : "configure", w});
            // Runs whatever is bound to the form's size once rows have appeared or gone.
            tk.call({"event", "generate", form, "<Configure>"});
        };
        const std::string cmd = tk.command("manual_ref_state", [this, apply, form](const tk::Words&) {
            // The variable can be written when the form no longer exists, and the grid calls would
            // then fail.
            if (tk.call({"winfo", "exists", form}) == "1") apply();
            return std::string();
        });
        tk.call({"trace", "add", "variable", var, "write", cmd});
        // The trace fires only on later writes, and the variable already has its starting value,
        // so the first state is applied by hand.
        apply();
    }

    // As in the confirmation, the wheel scrolls the form wherever the pointer rests over it, and
    // never the main window behind the dialog.
    bind_form_wheel(tk, "manual_wheel", top, canvas, wheel_targets, _manual_wheel_units);

    const std::string rem_var = var_prefix + "remember";
    vars.push_back(rem_var);
    tk.set_var(rem_var, _manual_remember ? "1" : "0");
    auto confirm = [this, result, widgets, rem_var, top] {
        // Read in a pass of its own, so that skipping the reference fields does not depend on
        // where the tick stands in the form.
        bool use_default = false;
        for (const auto& w : widgets)
            if (w.key == "ref_use_default") use_default = tk.get_var(w.var) == "1";
        Json values = Json::object();
        for (const auto& w : widgets) {
            // Hidden reference fields keep their text, so they are skipped here; otherwise an old
            // entry the user cannot see could be refused or end up in the profile.
            if (use_default && (text::starts_with(w.key, "ref_t_") || text::starts_with(w.key, "ref_i_")))
                continue;
            if (w.tag == "bool") {
                if (tk.get_var(w.var) == "1") values[w.key] = true;
                continue;
            }
            const std::string t = text::strip(tk.get_var(w.var));
            // A blank field, or one with only spaces, leaves no key at all, which is how the form
            // says "not specified".
            if (!t.empty()) values[w.key] = t;
        }
        // A value the form cannot use is said now, while it can still be corrected, rather than
        // left out of the profile or refused later by the engines.
        if (const std::string why = _manual_refusal(values); !why.empty()) {
            message_box("warning", "请修改后再确认", why);
            return;
        }
        // Added after the check, so that _manual_refusal sees form fields only.
        values["_remember"] = tk.get_var(rem_var) == "1";
        result->values = std::move(values);
        result->ok = true;
        tk.call({"destroy", top});
    };
    auto cancel = [this, result, top] {
        result->ok = false;
        tk.call({"destroy", top});
    };
    const std::string btns = widget_path(top, "btns");
    const auto buttons = button_row(tk, btns, {"-side", "bottom", "-fill", "x", "-pady", "10", "-padx", "16"},
                                    {{"ok", "确定，使用此格式", true, confirm}, {"cancel", "取消", false, cancel}},
                                    "right");
    // Packed again after the bar, the form gets only the height the bar leaves on a small screen.
    tk.call({"pack", "forget", body});
    tk.call({"pack", body, "-fill", "both", "-expand", "1", "-padx", "16", "-pady", "2"});
    const std::string rem = widget_path(btns, "remember");
    tk.call({"checkbutton", rem, "-text", "记住此手动配置", "-variable", rem_var, "-onvalue", "1", "-offvalue", "0",
             "-bg", PAPER, "-activebackground", PAPER, "-font", "F_SMALL", "-fg", INK, "-highlightthickness", "2",
             "-highlightbackground", PAPER, "-highlightcolor", ACCENT});
    tk.call({"pack", rem, "-side", "left", "-padx", "4"});
    // The buttons come back in the order they were given: confirm, then cancel.
    const std::string ok_btn = buttons[0], cancel_btn = buttons[1];
    view.confirm = ok_btn;
    view.cancel = cancel_btn;
    view.remember = rem_var;

    // The result is read only after this returns, when the user has finished with the dialog.
    _hold_modal(top, view);
    // Tcl variables outlive the window that used them, so they are removed here; confirming has
    // already copied their values.
    for (const auto& v : vars) tk.eval_script("unset -nocomplain " + tk::list({v}));
    if (!result->ok) return {false, Json::object()};
    return {true, result->values};
}

void App::_open_manual_dialog() {
    if (running) return;
    auto [ok, values] = _manual_profile_dialog(_manual_form_values);
    if (!ok) return;
    bool remember = false;
    // Taken out before the values are kept, saved, hashed or built, since it is a choice about the
    // form and not part of the format.
    if (auto it = values.find("_remember"); it != values.end()) {
        remember = it->is_boolean() && it->get<bool>();
        values.erase(it);
    }
    // Kept before the build, so a failed build still lets the form reopen with what was entered.
    _manual_form_values = values;
    _manual_remember = remember;
    // Confirming without the tick also deletes a format remembered earlier. A failed save is only
    // logged, and the format is still put in use.
    if (remember)
        _save_manual_config(values);
    else
        _delete_manual_config();
    try {
        // The builder's own failure is reported too: the form would otherwise seem applied while
        // the profile in use stayed the earlier one.
        const Json profile = _build_manual_profile(values);
        // The name follows from the values: the same entries write to the same path again,
        // whatever their key order, and changed entries get a new one.
        const std::string path =
            temp_folder() + "/vlm_manual_profile_" + sha1_prefix10(json::dump(sorted_keys(values), -1)) + ".json";
        // Building and writing come before any state changes, so if either throws, the profile in
        // use stays as it was.
        write_private_file(path, json::dump(profile, 2));
        manual_profile_path = path;
        _manual_filled = true;
        _run_on_main([this, path] { profile_path.set(path); });
        _profile_confirmed = true;
        _inputs_changed(0);
        // Queued for the event loop, so the refreshes run after this function and see all the
        // state set above.
        tk.after(0, [this] { _update_profile_box(); });
        tk.after(0, [this] { _refresh_wizard(); });
        tk.after(0, [this] { _refresh_manual_status(); });
    } catch (const std::exception& e) {
        _debug(std::string("[手动画像构建失败] ") + e.what());
        message_box("error", "构建失败", std::string("手动格式画像生成失败：") + e.what());
    }
}

}  // namespace vlm::gui
