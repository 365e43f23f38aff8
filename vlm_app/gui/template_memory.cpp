// The remembered template: "template_lock.json" in the per-user folder, the lock row's button and
// hint, and the restore at start-up with its background re-extraction.
#include "vlm_app/gui/app.hpp"
#include "vlm_app/gui/inputs.hpp"
#include "vlm_app/gui/paths.hpp"
#include "vlm_app/gui/results.hpp"
#include "vlm_app/gui/theme.hpp"
#include "vlm_app/gui/wizard.hpp"

#include "vlm_app/platform/fileio.hpp"
#include "vlm_app/platform/text.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

namespace vlm::gui {

App::~App() {
    // A re-extraction still running reaches back into the window when it ends; the window waits
    // for it rather than vanish under it. Posted calls keep being served meanwhile.
    while (_reextracting > 0) {
        tk.update();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string App::_template_lock_path() const { return user_folder() + "/template_lock.json"; }

namespace {

void write_lock(const std::string& lock, const std::string& path, const Json& edits) {
    fileio::make_parent_folder(lock);
    Json doc = Json::object();
    doc["path"] = path;
    if (edits.is_array() && !edits.empty()) doc["edits"] = edits;
    write_private_file(lock, json::dump(doc, -1));
}

// The remembered edits as the lock file holds them, or none when they are not all [path, value]
// with a path of texts.
std::optional<Json> edits_of(const Json& v) {
    if (!v.is_array()) return std::nullopt;
    for (const Json& e : v) {
        if (!e.is_array() || e.size() != 2 || !e[0].is_array() || e[0].empty()) return std::nullopt;
        for (const Json& k : e[0])
            if (!k.is_string()) return std::nullopt;
    }
    return v;
}

}  // namespace

long long edited_fields(const Json& edits) {
    long long n = 0;
    for (const Json& e : edits) {
        const std::string& last = e[0].back().get_ref<const std::string&>();
        const char* cause = last == "line_rule" ? "line_val" : last == "indent_type" ? "indent_chars" : nullptr;
        bool companion = false;
        if (cause)
            for (const Json& f : edits) {
                if (f[0].size() != e[0].size() || f[0].back() != cause) continue;
                companion = std::equal(f[0].begin(), f[0].end() - 1, e[0].begin());
                if (companion) break;
            }
        if (!companion) ++n;
    }
    return n;
}

void App::_save_template_lock(const std::string& path) {
    if (const auto why = template_refusal(path)) {
        _debug("[模板无法读取，未记住] " + *why);
        message_box("warning", "无法记住此模板", "此模板无法读取，未记住。\n\n" + std::string(DAMAGED_INPUT));
        return;
    }
    try {
        const std::string lock = _template_lock_path();
        // Edits confirmed for another template are not this one's.
        Json edits = _tpl_locked && _tpl_edits_of == text::strip(path) ? _tpl_edits : Json::array();
        write_lock(lock, path, edits);
        _tpl_edits = std::move(edits);
        _tpl_edits_of = text::strip(path);
        _tpl_locked = true;
        _paint_lock_btn();
        _flash_lock("✓ 已记住，下次打开自动载入");
    } catch (const std::exception& e) {
        _debug(std::string("[模板锁定保存失败] ") + e.what());
    }
}

std::optional<std::string> App::_load_template_lock() {
    const std::string lock = _template_lock_path();
    bool unreadable = false;
    const std::optional<Json> doc = read_remembered(lock, unreadable);
    if (doc) {
        const Json& p = json::get(*doc, "path");
        const Json& edits = json::get(*doc, "edits");
        const std::optional<Json> kept = edits.is_null() ? std::optional(Json::array()) : edits_of(edits);
        // Only a path and the confirmed edits are ever saved; anything else was not written here.
        if (p.is_string() && !p.get_ref<const std::string&>().empty() && kept) {
            _tpl_edits = *kept;
            _tpl_edits_of = text::strip(p.get<std::string>());
            return p.get<std::string>();
        }
        set_aside(lock);
        unreadable = true;
    }
    if (unreadable) _lost_settings.push_back(LOST_TEMPLATE);
    return std::nullopt;
}

void App::_delete_template_lock() {
    try {
        const std::string lock = _template_lock_path();
        if (fileio::is_regular_file(lock)) std::filesystem::remove(lock);
    } catch (const std::exception&) {
    }
    _tpl_locked = false;
    _tpl_edits = Json::array();
    _paint_lock_btn();
    _flash_lock("已取消记住");
}

void App::_remember_template_edits(const std::vector<ProfileEdit>& edits) {
    if (!_tpl_locked || edits.empty()) return;
    Json kept = Json::array();
    for (const Json& e : _tpl_edits) {
        bool replaced = false;
        for (const auto& [path, value] : edits)
            if (e[0] == Json(path)) replaced = true;
        if (!replaced) kept.push_back(e);
    }
    for (const auto& [path, value] : edits) kept.push_back(Json::array({Json(path), value}));
    try {
        write_lock(_template_lock_path(), _tpl_edits_of, kept);
        _tpl_edits = std::move(kept);
    } catch (const std::exception& e) {
        _debug(std::string("[模板修改记住失败] ") + e.what());
    }
}

void App::_on_lock_click() {
    if (running) return;
    _clear_lock_tip();
    if (_tpl_locked) {
        _delete_template_lock();
        return;
    }
    const std::string p = text::strip(template_path.get());
    if (p.empty() || !fileio::is_regular_file(p)) {
        message_box("info", "先选择模板", "请先选择学校模板，再点“记住此模板”。");
        return;
    }
    _save_template_lock(p);
}

void App::_paint_lock_btn() {
    if (_tpl_locked)
        tk.call({_lock_btn, "configure", "-text", "✓ 已记住（点此取消）", "-bg", std::string(GREEN), "-fg", "white",
                 "-activebackground", std::string(GREEN_HOVER), "-activeforeground", "white"});
    else
        tk.call({_lock_btn, "configure", "-text", "记住此模板", "-bg", std::string(AMBER), "-fg", std::string(AMBER_INK), "-activebackground",
                 std::string(AMBER_HOVER), "-activeforeground", std::string(AMBER_INK)});
}

void App::_flash_lock(const std::string& msg, bool sticky) {
    tk.call({_lock_tip, "configure", "-text", msg});
    _lock_tip_sticky = sticky;
    if (sticky) return;
    const std::string tip = _lock_tip;
    tk.after(1800, [this, tip] {
        if (!_lock_tip_sticky && tk.call({"winfo", "exists", tip}) == "1") tk.call({tip, "configure", "-text", ""});
    });
}

void App::_clear_lock_tip() {
    if (!_lock_tip_sticky) return;
    _lock_tip_sticky = false;
    tk.call({_lock_tip, "configure", "-text", ""});
}

void App::_ask_missing_template(const std::string& missing) {
    const long long n = edited_fields(_tpl_edits);
    std::string msg = "记住的学校模板找不到了：\n" + missing + "\n\n它可能已被移动、改名或删除。";
    msg += n > 0 ? "重新找到它后，您确认过的 " + std::to_string(n) + " 处修改照常使用。" : std::string("请重新找到它，或不再记住。");
    const auto key = ask_choice("找不到记住的模板", msg, {{"ok", "重新找到…"}, {"forget", "不再记住"}, {"later", "暂不处理"}});
    if (key == "forget") {
        _delete_template_lock();
        return;
    }
    if (key == "ok") {
        const std::string found = ask_open_file("重新找到记住的模板");
        const std::optional<std::string> why = found.empty() ? std::nullopt : template_refusal(found);
        if (why) {
            _debug("[模板无法读取，未记住] " + *why);
            message_box("warning", "无法记住此模板", "此模板无法读取，未记住。\n\n" + std::string(DAMAGED_INPUT));
        } else if (!found.empty()) {
            try {
                // The memory follows the template to its new place, the corrections with it.
                write_lock(_template_lock_path(), found, _tpl_edits);
            } catch (const std::exception& e) {
                _debug(std::string("[模板锁定保存失败] ") + e.what());
                return;
            }
            if (input_mode.get() == "manual") {
                input_mode.set("template");
                _set_input_mode();
            }
            _restore_template_lock();
            return;
        }
    }
    // Left for later: the memory stays on disk and is asked about at the next start.
    _flash_lock("记住的模板未找到，本次未载入", true);
}

void App::_restore_template_lock() {
    std::optional<std::string> p = _load_template_lock();
    if (!p || p->empty()) return;
    if (!fileio::is_regular_file(*p)) {
        // Moved or renamed, it is still the supervisor's: asked about once the window is up.
        if (_tpl_locked) {
            _tpl_locked = false;
            _paint_lock_btn();
        }
        tk.after(0, [this, missing = *p] { _ask_missing_template(missing); });
        return;
    }
    _tpl_locked = true;
    _paint_lock_btn();
    template_path.set(*p);
    tk.call({_template_name, "configure", "-text", _clip(fileio::basename(*p)), "-fg", INK});
    tk.call({_tpl_dot, "configure", "-text", "✓", "-fg", OKC});
    tk.call({_tpl_lbl, "configure", "-text", "模板已选择（已记住）", "-fg", INK});
    // The corrections in use are said until the user acts: they change what every check finds.
    if (const long long n = edited_fields(_tpl_edits); n > 0)
        _flash_lock("已自动载入记住的模板（含您确认过的 " + std::to_string(n) + " 处修改）", true);
    else
        _flash_lock("已自动载入记住的模板");
    _refresh_wizard();

    // The re-extraction runs beside the window and outside the step guard; nobody joins it.
    ++_reextracting;
    std::thread([this, src = *p] {
        std::optional<std::string> made;
        std::string failed;
        try {
            made = _reextract(src);
        } catch (...) {
            // The template stays chosen; the step that needs the profile extracts it again.
            failed = error_text(std::current_exception());
        }
        tk.post([this, src, made, failed] {
            --_reextracting;
            if (!failed.empty()) {
                _debug("[记住的模板重新提取失败] " + failed);
                status_var.set(REEXTRACT_FAILED);
                if (!status_lbl.empty()) tk.call({status_lbl, "configure", "-fg", ERRC});
                if (!status_dot.empty()) tk.call({status_dot, "configure", "-fg", ERRC});
                return;
            }
            if (!made) return;
            // The user may have moved on while it ran: a profile of a template that is no longer
            // chosen, or one that displaced the manual format, is not kept in use.
            const bool manual = input_mode.get() == "manual";
            if (!manual && text::strip(template_path.get()) == text::strip(src)) return;
            if (text::strip(profile_path.get()) != *made) return;
            profile_path.set(manual && _manual_filled ? manual_profile_path : "");
            _update_profile_box();
        });
    }).detach();
}

}  // namespace vlm::gui
