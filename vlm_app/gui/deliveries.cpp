// Delivery runs of one thesis and the export of their results.
#include "vlm_app/gui/app.hpp"
#include "vlm_app/gui/forms.hpp"
#include "vlm_app/gui/paths.hpp"
#include "vlm_app/gui/results.hpp"
#include "vlm_app/gui/theme.hpp"

#include "vlm_app/engine/engine.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/fileio.hpp"
#include "vlm_app/platform/text.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace vlm::gui {

namespace fs = std::filesystem;

// ---- The delivery run ----

void App::_do_fix(const std::string& src, const std::string& docx_path, const std::optional<std::string>& /*dst*/) {
    struct Start {
        std::string author, mode;
    };
    // The author field and the mode are read on the main thread because they belong to the window;
    // the steps below use this copy, so a later change in the window does not alter a run in
    // progress.
    const Start st = _run_on_main([this] { return Start{text::strip(author_var.get()), _fix_mode}; });
    // "both" becomes two runs, annotate and then fix, each starting from the same input document;
    // any other mode is its own single run.
    const std::vector<std::string> modes =
        st.mode == "both" ? std::vector<std::string>{"annotate", "fix"} : std::vector<std::string>{st.mode};
    const std::string profile = _ensure_profile_ready().value_or("");
    const std::string stem = fileio::stem(src);  // the chosen file's, also for a converted input
    std::map<std::string, FixOuts> outs;
    for (const std::string& mode : modes) {
        // Each mode gets a folder of its own. _export_fix finds it again as the parent of set.doc
        // and _finish_export deletes it whole, so nothing that must outlive the export may be
        // written here.
        const std::string folder = private_folder("vlm_fix_");
        const std::string base = folder + "/" + stem + result_suffix(mode);
        FixOuts set{base + ".docx", base + "_检查报告.docx", base + "_修改报告.docx"};
        const std::string xlsx = base + "_修改明细.xlsx";
        std::string changes;
        if (mode == "annotate") {
            changes = engine::run_annotate(docx_path, set.doc, profile, st.author, xlsx);
            // An empty path is how _copy_set learns that there is no report to copy.
            set.check_report.clear();
            set.change_report.clear();
        } else {
            changes = engine::run_fix_headings(docx_path, set.doc, profile, set.change_report, true, true, st.author,
                                               xlsx);
            // The reference step comes on top of a finished correction: it writes to a second
            // file, and an exception is only logged, so the corrected document remains the result.
            try {
                const std::string ref = base + "_ref.docx";
                engine::run_reformat_refs(set.doc, ref);
                if (fileio::is_regular_file(ref)) {
                    // Both names lie in one folder, so the rename simply puts the rearranged file
                    // in the place of set.doc. The note joins the change text only once that has
                    // worked; otherwise the spare file is removed.
                    if (std::rename(ref.c_str(), set.doc.c_str()) == 0)
                        changes += "\n\n> 参考文献已按 GB/T 7714 自动重排。";
                    else
                        fs::remove(ref);
                }
            } catch (const std::exception& e) {
                _debug(std::string("[参考文献重排跳过] ") + e.what());
            }
        }
        _debug(changes);
        // A path that is kept must name a real file, since _copy_set copies whatever report path
        // is not empty.
        if (!set.change_report.empty() && !fileio::is_regular_file(set.change_report)) set.change_report.clear();
        if (mode == "fix") {
            try {
                // The check reads set.doc after the corrections and the reference step, so its
                // report describes the document that is delivered and not the input.
                std::string md = engine::run_check(set.doc, profile);
                engine::md_to_docx(md, set.check_report);
                _debug(md);
            } catch (const std::exception& e) {
                _debug(std::string("[检查报告生成失败，已跳过] ") + e.what());
                // With the path left in place, the export would try to copy a report that may not
                // exist, and that failure would stop it.
                set.check_report.clear();
            }
        }
        outs[mode] = set;
    }
    // Results are published together on the main thread after the last mode has finished. An
    // exception that the handlers above do not catch leaves the previous _fix_outs and _fix_src as
    // they were.
    _run_on_main([this, outs, src] {
        _fix_outs = outs;
        _fix_src = src;
    });
}

// ---- Exporting a single delivery ----

void App::_copy_set(const std::string& mode, const FixOuts& set, const std::string& dst,
                    std::set<std::string>& saved, std::set<std::string>& temp_dirs, std::vector<SavedFile>& named) {
    const std::string base = _base_no_ext(dst);
    // Overwrites without asking, so the caller must have settled that with the user. `saved` gains
    // a path only after its copy has succeeded.
    auto copy = [&](const std::string& from, const std::string& to) {
        std::error_code ec;
        fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
        if (ec) throw Error("无法复制文件：" + from + " → " + to + "（" + fileio::system_reason(ec.value()) + "）");
        saved.insert(to);
    };
    const bool annotate = mode == "annotate";
    copy(set.doc, dst);
    named.push_back({annotate ? "批注副本" : "修正后论文", dst});
    // The annotated copy makes no reports: only the corrected copy names them, made or not.
    if (!set.change_report.empty()) copy(set.change_report, base + "_修改报告.docx");
    // The empty path keeps the report in the closing list while telling that it was not made.
    if (!annotate) named.push_back({"修改报告", set.change_report.empty() ? "" : base + "_修改报告.docx"});
    if (!set.check_report.empty()) copy(set.check_report, base + "_检查报告.docx");
    if (!annotate) named.push_back({"检查报告", set.check_report.empty() ? "" : base + "_检查报告.docx"});
    // FixOuts has no field for this table. Its path is rebuilt from set.doc by the naming rule of
    // _do_fix, so the suffix must stay the same in both places.
    const std::string xlsx = _base_no_ext(set.doc) + "_修改明细.xlsx";
    const bool has_xlsx = fileio::is_regular_file(xlsx);
    if (has_xlsx) copy(xlsx, base + "_修改明细.xlsx");
    named.push_back({annotate ? "批注明细表" : "修改明细表", has_xlsx ? base + "_修改明细.xlsx" : ""});
    // Only noted here; deleting must wait until the last set has been copied.
    temp_dirs.insert(fileio::dirname(set.doc));
}

void App::_finish_export(const std::set<std::string>& saved, const std::set<std::string>& temp_dirs,
                         const std::string& dst, const std::vector<SavedFile>& named) {
    for (const auto& d : temp_dirs) {
        std::error_code ec;
        // A folder that cannot be removed is passed over, because by now the results are saved and
        // the export has succeeded.
        fs::remove_all(d, ec);
    }
    _remember_save_folder(fileio::dirname(dst));
    _fix_phase[_fix_mode] = "saved";
    _exported[_fix_mode] = saved;
    _all_done = true;
    _set_status("已保存，可再处理一篇", OKC);
    _set_bar("done");
    _refresh_wizard();
    _show_fix_done(dst, named);
}

// Names at most five of the existing files: with seven, five names are followed by the total, 7.
// When none exists, the answer is yes without a question.
bool App::_may_replace(const std::vector<std::string>& targets) {
    std::string there;
    int n = 0;
    for (const std::string& t : targets)
        if (fileio::exists(t) && ++n <= 5) there += "\n" + fileio::basename(t);
    if (n == 0) return true;
    if (n > 5) there += "\n……等 " + std::to_string(n) + " 个文件";
    return ask_yes_no("文件已存在", "保存文件夹中已有同名文件：" + there + "\n\n要替换它们吗？");
}

void App::_export_fix() {
    if (_fix_outs.empty()) return;
    // The file the results came from goes before the thesis field, which may have changed since
    // the run.
    std::string thesis = text::strip(_fix_src.empty() ? thesis_path.get() : _fix_src);
    const std::string base = _base_no_ext(thesis.empty() ? std::string("论文") : thesis);
    const std::string stem = fileio::basename(base), folder = fileio::dirname(base);
    // Results are never saved into a folder that is deleted once the export ends.
    auto refused = [&](const std::string& dst) {
        for (const auto& [mode, set] : _fix_outs)
            if (path_inside(dst, fileio::dirname(set.doc))) {
                message_box("error", "导出失败", "不能保存到本次结果的临时文件夹中，请另选位置。" + HELP_HINT);
                return true;
            }
        return false;
    };
    const std::string not_saved = "本次结果未导出。\n如需导出，请再点「" + std::string(SAVE_NEXT) + "」。";
    std::set<std::string> saved, temp_dirs;
    std::vector<SavedFile> named;
    if (_fix_outs.size() == 1) {
        const auto& [mode, set] = *_fix_outs.begin();
        SaveFileRequest req;
        req.title = "选择保存位置";
        req.initialfile = stem + result_suffix(mode) + ".docx";
        req.initialdir = _save_start(folder.empty() ? std::nullopt : std::optional(folder));
        req.defaultextension = ".docx";
        req.filetypes = {{"Word 文档", "*.docx"}};
        const std::string dst = save_file_dialog(req);
        if (dst.empty()) {
            message_box("info", "未导出", "未选择保存位置，" + not_saved);
            return;
        }
        if (refused(dst)) return;
        try {
            _copy_set(mode, set, dst, saved, temp_dirs, named);
        } catch (const std::exception& e) {
            message_box("error", "导出失败", e.what() + HELP_HINT);
            // Leaving before _finish_export keeps the temporary folders and the phase unchanged,
            // so the export can be tried again.
            return;
        }
        _finish_export(saved, temp_dirs, dst, named);
        return;
    }
    const std::string dir =
        choose_directory("选择保存文件夹（将同时导出批注副本与已修正版）", _save_start(std::nullopt));
    if (dir.empty()) {
        message_box("info", "未导出", "未选择保存文件夹，" + not_saved);
        return;
    }
    // The name x stands for any file in the folder, since `refused` takes a file path; it has
    // already shown its message when it returns true.
    if (refused(dir + "/x")) return;
    // Every file the sets would write there, asked about at once as the single save asks.
    std::vector<std::string> targets;
    // These names must match those _copy_set writes, or a file would be replaced unasked. A report
    // that was not made is listed as well.
    for (const auto& [mode, set] : _fix_outs) {
        const std::string db = dir + "/" + stem + result_suffix(mode);
        targets.insert(targets.end(), {db + ".docx", db + "_修改明细.xlsx"});
        if (mode != "annotate") targets.insert(targets.end(), {db + "_修改报告.docx", db + "_检查报告.docx"});
    }
    if (!_may_replace(targets)) {
        message_box("info", "未导出", "未替换已有文件，" + not_saved);
        return;
    }
    std::string shown;
    // The annotated copy comes first, as the map's order of its modes gives.
    for (const auto& [mode, set] : _fix_outs) {
        const std::string dst = dir + "/" + stem + result_suffix(mode) + ".docx";
        try {
            _copy_set(mode, set, dst, saved, temp_dirs, named);
        } catch (const std::exception& e) {
            message_box("error", "导出失败", e.what() + HELP_HINT);
            return;
        }
        // The first path stands for the whole export; _finish_export takes the folder to remember
        // from it.
        if (shown.empty()) shown = dst;
    }
    _finish_export(saved, temp_dirs, shown, named);
}

}  // namespace vlm::gui
