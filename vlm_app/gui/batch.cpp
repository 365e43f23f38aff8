// Batches: two or more theses checked or delivered one after another into one private batch
// folder with a batch summary and a group summary, and the export that moves that folder's files
// where the user chooses.
#include "vlm_app/gui/app.hpp"
#include "vlm_app/gui/results.hpp"
#include "vlm_app/gui/theme.hpp"
#include "vlm_app/gui/wizard.hpp"

#include "vlm_app/core/group_report/group_report.hpp"
#include "vlm_app/core/xlsx_report/xlsx_report.hpp"
#include "vlm_app/engine/engine.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/fileio.hpp"
#include "vlm_app/platform/text.hpp"

#include <filesystem>

namespace vlm::gui {

namespace fs = std::filesystem;

namespace {

const std::string FOLDER_GONE = "批量结果临时目录丢失，请点「上一步」重新处理。";

// The kind is tested first, so a check batch gets its own label whatever fix_mode holds. A
// fix_mode other than "fix" or "both" falls through to the annotated-copy label.
std::string mode_label(const std::string& kind, const std::string& fix_mode) {
    if (kind == "check") return "格式检查";
    if (fix_mode == "fix") return "一键修正";
    if (fix_mode == "both") return "批注副本 + 已修正";
    return "生成批注副本";
}

// False for an unset path, an empty one and one that cannot be read: the error_code overload of
// is_directory reports failure as false instead of throwing.
bool folder_exists(const std::optional<std::string>& dir) {
    std::error_code ec;
    return dir && !dir->empty() && fs::is_directory(*dir, ec);
}

}  // namespace

// ---- The batch run ----

void App::_batch_worker(int idx, const std::string& mode, const std::string& out_dir) {
    // Work fails at two levels. A std::exception from one thesis is caught inside the loop and
    // becomes a summary row, so the batch goes on; whatever escapes to the outer catch ends the
    // whole batch as a step error.
    try {
        struct Start {
            std::string author, fix_mode;
            std::vector<std::string> theses;
        };
        // The inputs are copied once, on the main thread, so the worker never touches the widget
        // and later edits in the window cannot change a batch already under way.
        const Start st = _run_on_main([this] { return Start{text::strip(author_var.get()), _fix_mode, thesis_paths}; });
        // The default signer appears only in the summaries; the engine passes get st.author as
        // typed, even when it is empty.
        const std::string signer = st.author.empty() ? DEFAULT_SIGNER : st.author;
        const bool check = mode == "check";
        // "both" becomes two passes over the same input, annotate before fix; another mode is a
        // single pass.
        const std::vector<std::string> modes =
            st.fix_mode == "both" ? std::vector<std::string>{"annotate", "fix"} : std::vector<std::string>{st.fix_mode};
        const std::string label = mode_label(mode, st.fix_mode);
        // Settled once before the loop, so all theses are judged by the same profile. No profile
        // is passed on as an empty string.
        const std::string profile = _confirm_profile_if_needed().value_or("");
        const long long total = static_cast<long long>(st.theses.size());
        // Built from the full list and read by the same index as st.theses, so the two must stay
        // in step.
        const std::vector<BatchName> names = batch_names(st.theses);
        std::vector<ReportRow> rows;
        std::vector<group_report::PaperCategories> group_cats;
        std::vector<BatchFailure> failures;
        long long checked = 0;  // the theses the group summary speaks for

        for (std::size_t i = 0; i < st.theses.size(); ++i) {
            const std::string& path = st.theses[i];
            const std::string no = std::to_string(i + 1), file = fileio::basename(path);
            _set_status("正在处理第 " + no + "/" + std::to_string(total) + " 篇：" + file, RUN);
            // Runs at most once for a thesis, because a conversion failure continues at once and a
            // processing failure has a single catch. The finished count relies on this: it
            // subtracts failures.size() from the total.
            auto failed = [&](const std::string& err) {
                const std::string why = batch_failure_text(err);
                rows.push_back({no, file, label, "（处理失败）", "错误：" + why});
                failures.push_back({file, why});
            };
            std::shared_ptr<const engine::NormalizedInput> in;
            try {
                in = _conversions.get(path);
            } catch (const std::exception& e) {
                failed(e.what());
                continue;
            }
            if (in->note && !in->note->empty()) _debug(*in->note);
            const std::string base = out_dir + "/" + names[i].stem;
            std::optional<std::string> report;
            try {
                if (check) {
                    const std::string out = base + "_格式检查报告.docx";
                    // The report is kept before it is written as docx. If that write fails, the
                    // thesis is listed as failed but its problems still reach the group summary.
                    report = engine::run_check(in->path, profile);
                    engine::md_to_docx(*report, out);
                    rows.push_back({no, file, label, "检查报告：" + fileio::basename(out), "检查报告已生成"});
                } else {
                    // Each finished pass adds its own row. With three theses in "both" mode and
                    // the second failing in its fix pass, there are 2 + 2 + 2 = 6 rows, one of
                    // them the failure, and the finished count is 3 - 1 = 2.
                    for (const std::string& pass : modes) {
                        const std::string result = base + result_suffix(pass) + ".docx";
                        const std::string xlsx = base + result_suffix(pass) + "_修改明细.xlsx";
                        std::string output;
                        if (pass == "annotate") {
                            engine::run_annotate(in->path, result, profile, st.author, xlsx);
                            output = "批注副本：" + fileio::basename(result);
                        } else {
                            engine::run_fix_headings(in->path, result, profile,
                                                     base + result_suffix(pass) + "_修改报告.docx", true, true,
                                                     st.author, xlsx);
                            // The check of the corrected file is an extra: its failure is only
                            // logged, and the pass still counts as delivered.
                            try {
                                engine::md_to_docx(engine::run_check(result, profile),
                                                   base + result_suffix(pass) + "_检查报告.docx");
                            } catch (const std::exception& e) {
                                _debug(std::string("[批量检查报告失败] ") + e.what());
                            }
                            output = "修正稿：" + fileio::basename(result);
                        }
                        rows.push_back({no, file, label, output, "明细见 " + fileio::basename(xlsx)});
                    }
                }
            } catch (const std::exception& e) {
                _debug("[批量处理失败] " + path + " → " + e.what());
                // No continue here: the thesis goes on to the group statistics, which need only
                // the converted input.
                failed(e.what());
            }
            try {
                // A delivery batch counts the problems of the thesis as handed in, not of its results.
                std::optional<std::string> source = check ? report : engine::run_check(in->path, profile);
                std::vector<std::string> cats;
                // Empty only when a check batch could not produce its report. A thesis without
                // problems still raises checked but adds no entry to group_cats: of five theses,
                // one unconvertible and one faultless, checked is 4 and group_cats holds 3.
                if (source) {
                    ++checked;
                    for (const auto& msg : group_report::extract_issues_from_markdown(*source))
                        cats.push_back(group_report::classify_issue(msg));
                }
                if (!cats.empty()) group_cats.emplace_back(names[i].label, std::move(cats));
            } catch (const std::exception& e) {
                _debug(std::string("[全组共性问题采集失败，已跳过] ") + e.what());
            }
        }

        // Each summary has its own try, so losing one workbook stops neither the other nor the
        // export of the results.
        try {
            const std::vector<std::string> summary = {
                std::string("批量") + (check ? "检查" : "处理") + "模式：" + label,
                "共 " + std::to_string(total) + " 篇，署名：" + signer,
                check ? "每篇的检查报告已生成于本文件夹" : "每篇的逐条修改/批注明细见同名 _修改明细.xlsx"};
            // The columns follow the field order of the rows pushed in the loop; a change to one
            // needs the same change in the other.
            const std::vector<ReportColumn> columns = {
                {"序号", 600}, {"原文件名", 2600}, {"交付方式", 1400}, {"输出文件", 2400}, {"说明", 2600}};
            xlsx_report::write_change_report_xlsx(out_dir + (check ? "/汇总_检查明细.xlsx" : "/汇总_修改明细.xlsx"),
                                                  (check ? "批量检查汇总（" : "批量处理汇总（") + signer + "）",
                                                  summary, columns, rows);
        } catch (const std::exception& e) {
            _debug(std::string("[汇总 Excel 生成失败] ") + e.what());
        }
        try {
            ReportTable group = group_report::aggregate(group_cats, checked);
            group.title = "全组共性问题总表（" + signer + "）";
            xlsx_report::write_change_report_xlsx(out_dir + "/汇总_全组共性问题.xlsx", group);
        } catch (const std::exception& e) {
            _debug(std::string("[全组共性问题总表生成失败] ") + e.what());
        }
        // The count is that of the theses: a "both" batch has two summary rows for each.
        tk.post([this, idx, mode, out_dir, done = total - static_cast<long long>(failures.size()), theses = st.theses,
                 failures] {
            _batch_theses = theses;
            _batch_failures = failures;
            _on_batch_done(idx, mode, out_dir, done);
        });
    } catch (...) {
        const std::string err = error_text(std::current_exception());
        _debug("[批量错误] " + err);
        tk.post([this, idx, mode, err] { _on_step_error(idx, mode, err); });
    }
    // Reached after success and failure alike, as the catch above lets nothing through. The
    // conversion folders are cleaned only now, after the last use of in->path.
    running = false;
    engine::cleanup_conv_dirs();
    _set_running(false);
}

// ---- The end of a batch ----

void App::_on_batch_done(int idx, const std::string& mode, const std::string& out_dir, long long n) {
    // The export takes its source folder from here, including when the user starts it again after
    // cancelling.
    _batch_tmp = out_dir;
    _batch_done_n = n;
    _batch_idx = idx;
    if (mode == "check") {
        // The wizard stays on the check until its results are exported, so that a cancelled or
        // failed export can be started again from the Next button.
        _batch_check_pending = true;
        _set_status("批量检查完成，请选择保存位置", OKC);
        _set_bar("done", step_done_hint(idx, SAVE_NEXT));
        _refresh_wizard();
        _prompt_batch_export("check");
        return;
    }
    step_index = static_cast<int>(step_defs.size()) - 1;
    // "fixed" means processed but not yet exported; _finish_batch_export turns it into "saved".
    _fix_phase[_fix_mode] = "fixed";
    _set_status("批量处理完成，请选择保存位置", OKC);
    _set_bar("done", step_done_hint(step_index, SAVE_NEXT));
    _refresh_wizard();
    _export_batch_fix();
}

// Returns the reason the folder cannot be used, or nullopt when it may be.
std::optional<std::string> App::_batch_export_refusal(const std::string& src, const std::string& dst) const {
    // The batch folder is deleted once its files are moved.
    if (path_inside(dst, src)) return std::string("不能保存到批量结果的临时文件夹中，请另选保存文件夹。");
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(src, ec)) {
        const std::string target = dst + "/" + e.path().filename().string();
        if (!fileio::exists(target)) continue;
        // Compared by file, not by name alone, and against the whole batch: a thesis may itself
        // carry a name that one of the results has, and moving that result into its folder would
        // destroy it.
        for (const auto& thesis : _batch_theses)
            if (fileio::same_file(target, thesis))
                return "保存文件夹中的「" + e.path().filename().string() +
                       "」是本批次的原论文，不能被结果覆盖，请另选保存文件夹。";
    }
    return std::nullopt;
}

// Uses the same regular-file filter as _move_dir_contents, so the replace question covers the
// files the move would write. Keep the two filters alike.
std::vector<std::string> App::_batch_targets(const std::string& src, const std::string& dst) const {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(src, ec))
        if (fs::is_regular_file(e.symlink_status(ec))) out.push_back(dst + "/" + e.path().filename().string());
    return out;
}

// Throws on failure without undoing anything: files already moved stay in dst and the others
// remain in src, where a new export can pick them up.
void App::_move_dir_contents(const std::string& src, const std::string& dst) {
    std::error_code ec;
    fs::create_directories(dst, ec);
    // The error code is tested, not the return value, which is also false when the folder already
    // exists.
    if (ec) throw Error("无法创建文件夹：" + dst + "（" + fileio::system_reason(ec.value()) + "）");
    fs::directory_iterator it(src, ec);
    if (ec) throw Error("无法读取文件夹：" + src + "（" + fileio::system_reason(ec.value()) + "）");
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) throw Error("无法读取文件夹：" + src + "（" + fileio::system_reason(ec.value()) + "）");
        // Links and folders stay: only the files the batch wrote are moved.
        if (!fs::is_regular_file(it->symlink_status(ec))) continue;
        move_file(it->path().string(), dst + "/" + it->path().filename().string());
    }
    // A failed increment turns the iterator into the end iterator, so the loop stops as if it were
    // finished. Without this check a partial move would pass for a complete one, and the caller
    // would delete the source folder.
    if (ec) throw Error("无法读取文件夹：" + src + "（" + fileio::system_reason(ec.value()) + "）");
}

// ---- Exports ----

std::optional<std::string> App::_move_batch_results(const std::string& title, const std::string& hint) {
    if (!folder_exists(_batch_tmp)) {
        message_box("error", "导出失败", FOLDER_GONE);
        return std::nullopt;
    }
    const std::string src = *_batch_tmp;
    const std::string kept = "本次结果暂存在临时文件夹：\n" + src + "\n\n如需导出，请点「保存结果」重新选择保存位置。";
    const std::string dst = choose_directory(title, _save_start(std::nullopt));
    if (dst.empty()) {
        message_box("info", "未导出", "未选择保存位置，" + kept);
        return std::nullopt;
    }
    // Comes before the replace question, so that agreeing to overwrite can never cover an original
    // thesis.
    if (auto why = _batch_export_refusal(src, dst)) {
        message_box("error", "导出失败", *why + hint);
        return std::nullopt;
    }
    if (!_may_replace(_batch_targets(src, dst))) {
        message_box("info", "未导出", "未替换已有文件，" + kept);
        return std::nullopt;
    }
    try {
        _move_dir_contents(src, dst);
    } catch (const std::exception& e) {
        message_box("error", "导出失败", e.what() + hint);
        return std::nullopt;
    }
    // Deleted only after a complete move; the earlier exits leave the folder for another attempt.
    // A failed deletion is ignored because the results are already in dst. _batch_tmp keeps the
    // old path, so once the folder is gone a further export stops at the first check.
    std::error_code ec;
    fs::remove_all(src, ec);
    _remember_save_folder(dst);
    return dst;
}

void App::_prompt_batch_export(const std::string& /*mode*/) {
    const std::optional<std::string> dst = _move_batch_results("选择批量检查报告保存文件夹", HELP_HINT);
    if (!dst) return;
    // Cleared only after a successful export. Until then the flag and the step stay as
    // _on_batch_done left them.
    _batch_check_pending = false;
    step_index = static_cast<int>(step_defs.size()) - 1;
    _set_status("批量检查完成，请选择交付方式后继续", OKC);
    // The hint belongs to the step just completed, one before the last, and names the last step as
    // the next one.
    _set_bar("done", step_done_hint(step_index - 1, _step_name(step_index)));
    _refresh_wizard();
    _show_batch_check_done(*dst, _batch_done_n);
}

void App::_export_batch_fix() {
    if (const std::optional<std::string> dst = _move_batch_results("选择批量处理结果保存文件夹", "")) _finish_batch_export(*dst);
}

void App::_finish_batch_export(const std::string& dst) {
    _fix_phase[_fix_mode] = "saved";
    // Replaces the earlier list for this mode: a batch records its folder as the single entry, not
    // the separate files.
    _exported[_fix_mode] = {dst};
    _all_done = true;
    _set_status("批量处理完成，已保存至文件夹", OKC);
    _set_bar("done");
    _refresh_wizard();
    _show_batch_done(dst, _batch_done_n);
}

}  // namespace vlm::gui
