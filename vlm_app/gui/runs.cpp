// Processing runs: launching a wizard step on a worker thread, the bridge back to the window
// thread, the profile and check step bodies, the template requirements a run uses, saving the
// check report, and stepping back.
//
// Workers never touch the toolkit: every read or write of a window field goes through
// `_run_on_main`, every result through a posted call. No lock is ever held while a worker waits
// on the window thread (the engine facade locks only for the length of one engine call).
#include "vlm_app/gui/app.hpp"
#include "vlm_app/gui/confirm_dialog.hpp"
#include "vlm_app/gui/forms.hpp"
#include "vlm_app/gui/inputs.hpp"
#include "vlm_app/gui/paths.hpp"
#include "vlm_app/gui/results.hpp"
#include "vlm_app/gui/theme.hpp"

#include "vlm_app/core/format_profile/profile_file.hpp"
#include "vlm_app/engine/engine.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/fileio.hpp"
#include "vlm_app/platform/text.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <signal.h>
#include <unistd.h>

namespace vlm::gui {

namespace {

const std::string MANUAL_FIRST_TITLE = "请先填写格式要求";
const std::string MANUAL_FIRST =
    "当前为「手动填写格式」模式，请先点「手动填写格式要求」录入格式，再点击下一步。";

const std::string CONVERTING = "正在转换旧版 Word 文件…";

std::string status_for(const std::string& kind, const std::string& fix_mode) {
    if (kind == "profile") return "正在提取学校模板要求…";
    if (kind == "check") return "正在检查论文格式…";
    if (fix_mode == "fix") return "正在按学校要求修正论文…";
    if (fix_mode == "both") return "正在生成批注副本 + 已修正版…";
    return "正在生成批注副本…";
}

}  // namespace

// ---- Dialogs ----

std::string App::_tk_save_file(const SaveFileRequest& r) {
    tk::Words w{"tk_getSaveFile", "-parent", root, "-title", r.title, "-initialfile", r.initialfile};
    if (r.initialdir) w.insert(w.end(), {"-initialdir", *r.initialdir});
    w.insert(w.end(), {"-defaultextension", r.defaultextension});
    tk::Words types;
    for (const auto& [label, pattern] : r.filetypes) types.push_back(tk::list({label, pattern}));
    w.insert(w.end(), {"-filetypes", tk::list(types)});
    return _toolkit_dialog(w);
}

std::string App::_tk_choose_directory(const std::string& title, const std::optional<std::string>& initialdir) {
    tk::Words w{"tk_chooseDirectory", "-parent", root, "-title", title};
    if (initialdir) w.insert(w.end(), {"-initialdir", *initialdir});
    return _toolkit_dialog(w);
}

bool App::_tk_ask_yes_no(const std::string& title, const std::string& message) {
    return _toolkit_dialog({"tk_messageBox", "-parent", root, "-icon", "question", "-type", "yesno", "-title",
                            title, "-message", _box_text(message)}) == "yes";
}

// ---- Launch and the running look ----

void App::_run_step() {
    if (running) {
        message_box("info", "正在处理", "上一步还在处理中，请稍候…");
        return;
    }
    if (step_index >= static_cast<int>(step_defs.size())) {
        _reset_wizard();
        return;
    }
    _clear_lock_tip();
    std::vector<std::string> chosen = thesis_paths;
    chosen.push_back(text::strip(template_path.get()));
    _conversions.keep_only(chosen);
    const int idx = step_index;
    const std::string kind = step_defs[idx].first;
    if (thesis_paths.empty()) {
        message_box("error", "缺少输入", "请先选择“待处理论文”（可多选批量导入）。");
        return;
    }
    if (idx == 0 && input_mode.get() == "manual" && !_manual_filled) {
        message_box("info", MANUAL_FIRST_TITLE, MANUAL_FIRST);
        return;
    }
    if (thesis_paths.size() > 1 && idx >= 1) {
        // Made private in one step (mode 0700), before anything changes; a failure reaches the
        // toolkit's report of callback errors.
        const std::string dir = make_run_folder(temp_folder(), "vlm_batch_");
        _errored = false;
        running = true;
        _set_running(true);
        _set_status("正在批量处理 " + std::to_string(thesis_paths.size()) + " 篇论文…", RUN);
        _set_bar("running", std::string("批量处理"));
        ++_workers;
        std::thread([this, idx, kind, dir] {
            _batch_worker(idx, kind, dir);
            --_workers;
        }).detach();
        return;
    }
    const std::string src = thesis_paths.front();
    _errored = false;
    running = true;
    _set_running(true);
    _set_status(status_for(kind, _fix_mode), RUN);
    _set_bar("running", step_defs[idx].second);
    if (static_cast<std::size_t>(idx) < _step_circle.size()) {
        tk.call({_step_circle[idx], "configure", "-bg", std::string(CARD), "-fg", ACCENT, "-highlightbackground", ACCENT,
                 "-text", std::to_string(idx + 1)});
        tk.call({_step_title[idx], "configure", "-fg", INK});
    }
    ++_workers;
    std::thread([this, idx, kind, src] {
        _worker(idx, kind, src, std::nullopt);
        --_workers;
    }).detach();
}

void App::_set_running(bool on) {
    tk.post([this, on] {
        if (on) {
            tk.call({"pack", _progress_frame, "-fill", "x", "-padx", "14", "-pady", "2 6"});
            tk.call({"pack", progress, "-fill", "x", "-padx", "2", "-pady", "2"});
            tk.call({progress, "start", "12"});
            tk.call({_next_btn, "configure", "-state", "disabled"});
            tk.call({_prev_btn, "configure", "-state", "disabled"});
            _set_inputs_enabled(false);
        } else {
            _set_inputs_enabled(true);
            tk.call({progress, "stop"});
            tk.call({"pack", "forget", progress});
            tk.call({"pack", "forget", _progress_frame});
            _refresh_wizard();
        }
    });
}

namespace {

// Helper programs an engine started in a process group of their own (a conversion's office
// program): nothing is left to wait for them once the program ends, so they end with it.
void end_helper_groups() {
    const pid_t self = ::getpid();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string stat;
        std::ifstream in(entry.path() / "stat");  // procfs gives no size: read to the line's end
        if (!std::getline(in, stat)) continue;    // ended meanwhile
        // pid (name) state ppid pgrp …: the name may hold anything, so fields count from its ")".
        const auto close = stat.rfind(')');
        long ppid = 0, pgrp = 0;
        char state = 0;
        if (close == std::string::npos ||
            std::sscanf(stat.c_str() + close + 1, " %c %ld %ld", &state, &ppid, &pgrp) != 3)
            continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        if (ppid == self && pgrp == pid) ::kill(-pid, SIGKILL);
    }
}

}  // namespace

void App::_window_closed() {
    // A step or a start-up re-extraction may be inside an engine or waiting for the window
    // thread; either way it must never come back into a window that is gone, and nothing waits
    // for it. It is abandoned, as closing means, and the program ends here.
    // The copies of the theses a run made go with the window, whether it ran to its end or not.
    const bool abandoned = _workers > 0 || _reextracting > 0;
    if (abandoned) end_helper_groups();
    remove_run_folders();
    engine::cleanup_all_conv_dirs();
    if (abandoned) {
        std::fflush(nullptr);
        std::_Exit(0);
    }
}

// ---- The step worker ----

void App::_worker(int idx, const std::string& mode, const std::string& src, const std::optional<std::string>& dst) {
    try {
        if (mode == "profile") {
            _do_profile(src);
            tk.post([this, idx] { _on_step_done(idx, "profile"); });
        } else {
            // A legacy file is converted first, which takes a while of its own: it is said so.
            const std::string low = text::lower(src);
            const bool legacy = text::ends_with(low, ".doc") || text::ends_with(low, ".wps");
            bool converting = false;
            const auto in = _conversions.get(src, [&] {
                if (!legacy) return;
                converting = true;
                _set_status(CONVERTING, RUN);
            });
            if (in->note && !in->note->empty()) _debug(*in->note);
            if (converting) _set_status(status_for(mode, _run_on_main([this] { return _fix_mode; })), RUN);
            if (!_confirm_profile_if_needed()) _run_on_main([this] { profile_path.set(""); });
            if (mode == "check") {
                std::string report = _do_check(src, in->path);
                tk.post([this, report = std::move(report), idx, src] { _save_check_report(report, idx, src); });
            } else {
                _do_fix(src, in->path, dst);
                tk.post([this, idx] { _on_step_done(idx, "fix"); });
            }
        }
    } catch (...) {
        const std::string err = error_text(std::current_exception());
        _debug("[错误] " + err);
        tk.post([this, idx, mode, err] { _on_step_error(idx, mode, err); });
    }
    running = false;
    engine::cleanup_conv_dirs();
    _set_running(false);
}

void App::_do_profile(const std::string& /*src*/) {
    struct Source {
        std::string mode, manual, tpl;
    };
    const Source s = _run_on_main(
        [this] { return Source{input_mode.get(), manual_profile_path, text::strip(template_path.get())}; });
    if (s.mode == "manual") {
        // The chosen template is never looked at in manual mode.
        if (!s.manual.empty() && fileio::is_regular_file(s.manual)) {
            _run_on_main([this, p = s.manual] {
                profile_path.set(p);
                _profile_confirmed = true;
            });
            tk.post([this] { _update_profile_box(); });
        } else {
            tk.post([this] { message_box("info", MANUAL_FIRST_TITLE, MANUAL_FIRST); });
        }
        return;
    }
    if (!s.tpl.empty() && fileio::is_regular_file(s.tpl)) {
        std::optional<std::string> p = _extract_profile(s.tpl);
        _debug(p ? "学校模板画像已保存：" + *p : std::string("学校模板要求提取失败（模板可能无样式/批注）"));
        return;
    }
    _run_on_main([this] {
        profile_path.set("");
        _profile_confirmed = true;
    });
    tk.post([this] {
        message_box("info", "无需提取学校要求",
                    "未选择学校模板，将按通用论文格式规范检查 / 修正。\n\n如需按学校具体要求处理，请点“上一步”回到第①步，"
                    "先选择学校模板再重做。");
    });
    tk.post([this] { _update_profile_box(); });
}

std::string App::_do_check(const std::string& /*src*/, const std::string& docx_path) {
    std::optional<std::string> profile = _ensure_profile_ready();
    std::string report = engine::run_check(docx_path, profile.value_or(""));
    _debug(report);
    return report;
}

// ---- Template requirements ----

std::optional<std::string> App::_extract_profile(const std::string& src, bool background) {
    struct Start {
        unsigned long long gen;
        std::string profile, tpl, mode;
        bool confirmed;
        Json edits;
    };
    const Start start = _run_on_main([this, &src] {
        const std::string tpl = text::strip(template_path.get());
        // What the supervisor confirmed for the remembered template outlives its extraction.
        Json edits = _tpl_locked && tpl == text::strip(src) && _tpl_edits_of == tpl ? _tpl_edits : Json::array();
        return Start{++_extract_gen, text::strip(profile_path.get()), tpl, input_mode.get(), _profile_confirmed,
                     std::move(edits)};
    });
    const auto in = _conversions.get(src);
    if (in->note && !in->note->empty()) _debug(*in->note);
    // Named from the template path as given, so one template always maps to one file.
    const std::string out = temp_folder() + "/vlm_profile_" + sha1_prefix10(src) + ".json";
    // Written beside that name and moved onto it only while still wanted: an overtaken
    // re-extraction never replaces a profile the user has confirmed (edits included).
    const std::string part = out + ".part" + std::to_string(::getpid()) + "_" + std::to_string(start.gen);
    std::string printed;
    try {
        printed = engine::run_build_profile(in->path, part);
    } catch (...) {
        std::error_code ec;
        std::filesystem::remove(part, ec);
        throw;
    }
    bool usable = false;
    try {
        Json profile = json::parse(printed);
        usable = !profile.is_null();
        if (usable && !start.edits.empty()) {
            std::vector<ProfileEdit> edits;
            for (const Json& e : start.edits) edits.push_back({e[0].get<std::vector<std::string>>(), e[1]});
            _apply_profile_edits(profile, edits);
            fileio::replace_file(part, json::dump(profile, 2));
        }
    } catch (const json::ParseError&) {
    } catch (...) {
        std::error_code ec;
        std::filesystem::remove(part, ec);
        throw;
    }
    // A package that is no Word document gives no profile; passed over, the thesis would be
    // checked by the general rules as if no template had been chosen.
    if (!usable)
        if (const auto why = template_refusal(in->path)) {
            std::error_code ec;
            std::filesystem::remove(part, ec);
            throw Error(*why);
        }
    const bool applied = _run_on_main([&] {
        if (background && (start.gen != _extract_gen || start.confirmed != _profile_confirmed ||
                           start.profile != text::strip(profile_path.get()) ||
                           start.tpl != text::strip(template_path.get()) || start.mode != input_mode.get()))
            return false;
        std::error_code ec;
        std::filesystem::rename(part, out, ec);
        if (ec) {
            const std::string why = fileio::system_reason(ec.value());
            std::filesystem::remove(part, ec);
            throw Error("无法保存从学校模板提取的格式要求：" + out + "（" + why + "）");
        }
        ++_extract_gen;  // an older re-extraction still running is overtaken by this one
        if (!usable) {
            profile_path.set("");
        } else {
            profile_path.set(out);
            _profile_confirmed = false;
            _profile_abandoned = false;
        }
        return true;
    });
    if (!applied) {
        std::error_code ec;
        std::filesystem::remove(part, ec);
        return std::nullopt;
    }
    if (!usable) return std::nullopt;
    tk.post([this] { _update_profile_box(); });
    return out;
}

namespace {

struct ProfileState {
    bool abandoned = false, confirmed = false;
    std::string mode, profile, tpl, manual;
};

}  // namespace

// In manual mode only the manual profile the user confirmed counts: a template profile left in
// `profile_path` from before the switch, or a template still chosen, is never used.
static std::optional<std::string> manual_profile(const ProfileState& s) {
    if (!s.manual.empty() && s.profile == s.manual && fileio::is_regular_file(s.profile)) return s.profile;
    return std::nullopt;
}

std::optional<std::string> App::_ensure_profile_ready() {
    const ProfileState s = _run_on_main([this] {
        return ProfileState{_profile_abandoned, _profile_confirmed, input_mode.get(), text::strip(profile_path.get()),
                            text::strip(template_path.get()), manual_profile_path};
    });
    if (s.abandoned) return std::nullopt;
    if (s.mode == "manual") return manual_profile(s);
    if (!s.profile.empty() && fileio::is_regular_file(s.profile)) return s.profile;
    if (!s.tpl.empty() && fileio::is_regular_file(s.tpl)) return _extract_profile(s.tpl);
    return std::nullopt;
}

std::optional<std::string> App::_confirm_profile_if_needed() {
    const ProfileState s = _run_on_main([this] {
        return ProfileState{_profile_abandoned, _profile_confirmed, input_mode.get(), text::strip(profile_path.get()),
                            text::strip(template_path.get()), manual_profile_path};
    });
    if (s.mode == "manual") return manual_profile(s);
    std::optional<std::string> p = _ensure_profile_ready();
    if (!p || p->empty() || !fileio::is_regular_file(*p)) return p;
    if (_run_on_main([this] { return _profile_confirmed; })) return p;
    Json profile;
    try {
        profile = format_profile::read_profile_file(*p, true);
    } catch (const std::exception&) {
        return p;  // the engine then says what is wrong with the file
    }
    auto [ok, edits] = _ask_profile_confirm(profile);
    if (!ok) {
        _run_on_main([this] { _profile_abandoned = true; });
        return std::nullopt;
    }
    _run_on_main([this] { _profile_abandoned = false; });
    if (!edits.empty()) {
        _apply_profile_edits(profile, edits);
        // Checking on with the profile as extracted would drop the user's corrections unnoticed:
        // the step ends with the error, and the profile stays unconfirmed for the next attempt.
        try {
            write_private_file(*p, json::dump(profile, 2));
        } catch (const std::exception& e) {
            throw Error("确认后的格式要求未能保存，本次未处理：\n" + *p + "\n" + e.what());
        }
        _run_on_main([this, &edits, tpl = s.tpl] {
            if (_tpl_edits_of == tpl && text::strip(template_path.get()) == tpl) _remember_template_edits(edits);
        });
    }
    _run_on_main([this] { _profile_confirmed = true; });
    return p;
}

std::pair<bool, std::vector<App::ProfileEdit>> App::_ask_profile_confirm(const Json& profile) {
    // Only the user's answer gives the profile up: a dialog that cannot be built is an error of
    // the step (it reaches the worker), never a silent switch to the general rules.
    auto show = [this, profile] {
        ++_extract_gen;  // a re-extraction still running must not replace what is being confirmed
        return _profile_confirm_dialog(profile);
    };
    if (tk.on_window_thread()) return show();
    return _run_on_main(show);
}

// ---- Saving the check report ----

void App::_save_check_report(const std::string& report, int idx, const std::string& src) {
    std::string thesis = text::strip(src);
    const std::string base = _base_no_ext(thesis.empty() ? std::string("report") : thesis);
    SaveFileRequest req;
    req.title = "选择检查报告保存位置";
    req.initialfile = fileio::basename(base) + "_格式检查报告.docx";
    const std::string dir = fileio::dirname(base);
    req.initialdir = _save_start(dir.empty() ? std::nullopt : std::optional(dir));
    req.defaultextension = ".docx";
    req.filetypes = {{"Word 文档", "*.docx"}};
    for (;;) {
        const std::string dst = save_file_dialog(req);
        if (tk.window_closed()) return;  // closed while the dialog was open: nothing is left to mark
        bool saved = false;
        if (dst.empty()) {
            _debug("客户未选择保存位置，检查报告未落盘");
        } else if (!_check_report_saved ||
                   ask_yes_no("已保存过", "检查报告之前已保存过：\n" + fileio::basename(*_check_report_saved) +
                                              "\n\n确定要再次保存（覆盖）吗？")) {
            try {
                // The thesis itself is an input: a report is never written over it.
                if (!thesis.empty() && fileio::same_file(dst, thesis))
                    throw Error("保存位置就是原论文文件，已拒绝覆盖，请另选文件名。");
                engine::md_to_docx(report, dst);
                _check_report_saved = dst;
                _remember_save_folder(fileio::dirname(dst));
                saved = true;
            } catch (const std::exception& e) {
                message_box("error", "保存失败", e.what());
            }
        } else {
            // The report saved before stands: the step is done with it.
            _on_step_done(idx, "check");
            return;
        }
        if (saved) {
            _on_step_done(idx, "check");
            _show_check_done(dst);
            return;
        }
        // A report nobody saved is no finished check: it is said, and it can be saved now.
        const auto again = _modal("检查报告未保存",
                                  "本次检查报告尚未保存，论文原文件未改动。\n\n可点「重新选择保存位置」现在保存；"
                                  "也可稍后再点「② 开始检查」重新生成。",
                                  {{"save", "重新选择保存位置"}, {"ok", "暂不保存"}});
        if (tk.window_closed()) return;
        if (again == "save") continue;
        step_index = idx;
        _set_status("检查报告未保存，可再点「② 开始检查」", ERRC);
        _set_bar("idle");
        _refresh_wizard();
        return;
    }
}

// ---- Navigation ----

void App::_go_prev() {
    if (running || step_index <= 0) return;
    const int last = static_cast<int>(step_defs.size()) - 1;
    auto it = _fix_phase.find(_fix_mode);
    const bool delivered = it != _fix_phase.end() && it->second != "idle";
    if (_batch_check_pending) {
        // Gives up the waiting check batch: the check step can run again.
        _batch_check_pending = false;
        _errored = false;
    } else if (step_index == last && delivered) {
        it->second = "idle";
        _exported.erase(_fix_mode);
        _errored = false;
    } else {
        --step_index;
        _errored = false;
        _profile_abandoned = false;
    }
    _set_status("请按步骤操作", MUTED);
    _set_bar("idle");
    _refresh_wizard();
}

void App::_confirm_delivery() {
    const int last = static_cast<int>(step_defs.size()) - 1;
    auto it = _fix_phase.find(_fix_mode);
    const bool idle = it == _fix_phase.end() || it->second == "idle";
    if (step_index != last || !idle) {
        _run_step();
        return;
    }
    std::string label = "选 1 · 只批注·不改原稿", desc = "仅生成批注副本，不会改动您的原稿论文。";
    if (_fix_mode == "fix") {
        label = "选 2 · 一键修正·直接改好";
        desc = "将按学校模板要求生成一份修正稿（_已修正.docx），原稿保持不变。";
    } else if (_fix_mode == "both") {
        label = "选 3 · ①+② 都要";
        desc = "将同时生成批注副本与已修正版两套文件。";
    }
    if (ask_yes_no("请确认交付方式", "第③步即将开始处理，您当前选择的交付方式是——\n\n        【" + label + "】\n\n" + desc +
                                         "\n\n确定要按此方式继续吗？\n（如需更换，请点「上一步」后重新选择交付方式）"))
        _run_step();
}

}  // namespace vlm::gui
