// Choosing the theses and the template: the file and folder dialogs and what a choice changes.
#include "vlm_app/gui/app.hpp"
#include "vlm_app/gui/inputs.hpp"
#include "vlm_app/gui/theme.hpp"

#include "vlm_app/gui/wizard.hpp"

#include "vlm_app/core/docxutils/package.hpp"
#include "vlm_app/platform/fileio.hpp"
#include "vlm_app/platform/zip.hpp"
#include "vlm_app/platform/text.hpp"

#include <algorithm>
#include <filesystem>

namespace vlm::gui {

namespace {

std::string word_file_types() {
    return tk::list({tk::list({"Word 文档", "*.docx *.doc *.wps"}), tk::list({"所有文件", "*.*"})});
}

}  // namespace

std::optional<std::string> template_refusal(const std::string& path) {
    if (auto why = document_refusal(path)) return "学校模板" + *why;
    return std::nullopt;
}

std::optional<std::string> document_refusal(const std::string& path) {
    const std::string low = text::lower(path);
    if (text::ends_with(low, ".doc") || text::ends_with(low, ".wps")) return std::nullopt;
    try {
        const auto zip = docxutils::open_package(path);
        if (zip->has("word/document.xml")) return std::nullopt;
    } catch (const std::exception& e) {
        const std::string why = e.what();
        if (why.find(DAMAGED_PACKAGE) == std::string::npos) return std::nullopt;  // a legacy file in disguise
        return why;
    }
    return std::string(DAMAGED_PACKAGE) + "（缺少 word/document.xml）：" + path;
}

std::vector<std::string> App::_readable_theses(const std::vector<std::string>& paths) {
    std::vector<std::string> kept, refused;
    for (const std::string& p : paths) {
        if (const auto why = document_refusal(p)) {
            _debug("[论文无法读取，未导入] " + *why);
            refused.push_back(fileio::basename(p));
        } else {
            kept.push_back(p);
        }
    }
    if (!refused.empty()) {
        std::string names;
        for (std::size_t i = 0; i < refused.size() && i < 5; ++i) names += "\n· " + refused[i];
        if (refused.size() > 5) names += "\n……另有 " + std::to_string(refused.size() - 5) + " 个";
        message_box("warning", "论文无法读取", "以下文件无法读取，未导入：" + names + "\n\n" + std::string(DAMAGED_INPUT));
    }
    return kept;
}

std::vector<std::string> folder_documents(const std::string& folder) {
    std::vector<std::string> names;
    // Errors of reading the folder reach the caller before anything is chosen.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Plain byte order of the UTF-8 names, which is code-point order.
    std::sort(names.begin(), names.end());
    std::vector<std::string> out;
    const std::string sep = !folder.empty() && folder.back() == '/' ? "" : "/";
    for (const std::string& name : names) {
        // Word's owner files of an open document ("~$论文.docx") and hidden files are no theses.
        if (text::starts_with(name, "~$") || text::starts_with(name, ".")) continue;
        const std::string low = text::lower(name);
        if (!text::ends_with(low, ".docx") && !text::ends_with(low, ".doc") && !text::ends_with(low, ".wps")) continue;
        std::string path = folder + sep + name;
        if (fileio::is_regular_file(path)) out.push_back(std::move(path));
    }
    return out;
}

std::vector<std::string> App::_tk_open_files(const std::string& title) {
    std::string r = _toolkit_dialog(
        {"tk_getOpenFile", "-parent", root, "-multiple", "1", "-title", title, "-filetypes", word_file_types()});
    return tk::split_list(tk, r);
}

std::string App::_tk_open_file(const std::string& title) {
    return _toolkit_dialog({"tk_getOpenFile", "-parent", root, "-title", title, "-filetypes", word_file_types()});
}

std::string App::_tk_choose_folder(const std::string& title) {
    return _toolkit_dialog({"tk_chooseDirectory", "-parent", root, "-title", title});
}

void App::_set_inputs_enabled(bool on) {
    const std::string state = on ? "normal" : "disabled";
    std::vector<std::string> todo = {_thesis_box, _template_box, _mode_frame};
    while (!todo.empty()) {
        const std::string w = todo.back();
        todo.pop_back();
        if (w.empty() || tk.call({"winfo", "exists", w}) != "1") continue;
        const std::string cls = tk.call({"winfo", "class", w});
        const bool chooser = cls == "TButton" && text::starts_with(tk.call({w, "cget", "-text"}), "选择");
        if (chooser || cls == "Radiobutton") tk.call({w, "configure", "-state", state});
        for (const std::string& c : tk::split_list(tk, tk.call({"winfo", "children", w}))) todo.push_back(c);
    }
    // What a run reads when it ends: the delivery mode, the template memory, the manual format.
    // The profile in use and the way back are the run's too.
    for (const std::string& w : {_btn_annotate, _btn_fix, _btn_both, _lock_btn, _manual_btn.value_or(""), _clear_btn})
        if (!w.empty() && tk.call({"winfo", "exists", w}) == "1") tk.call({w, "configure", "-state", state});
}

void App::_thesis_changed() {
    // The requirements still hold for another thesis; its check and delivery are to be made.
    _inputs_changed(1);
    // The error was that of the thesis before: the new one starts clean.
    if (_errored) {
        _errored = false;
        _set_status("请按步骤操作", MUTED);
        _set_bar("idle");
        _refresh_wizard();
    }
    _update_thesis_status();
}

void App::_pick_input() {
    if (running) return;
    std::vector<std::string> paths = ask_open_files("选择待处理论文（可多选批量导入）");
    if (paths.empty()) return;
    // A damaged file is said as it is chosen, not after the requirements were confirmed for it.
    paths = _readable_theses(paths);
    if (paths.empty()) return;
    // A new list, never changed in place: a running batch keeps the one it started with.
    thesis_paths = std::vector<std::string>(paths.begin(), paths.end());
    thesis_path.set(thesis_paths.front());
    _thesis_changed();
}

void App::_pick_folder() {
    if (running) return;
    std::string folder = ask_folder("选择论文所在文件夹（自动导入其中所有 Word 文档）");
    if (folder.empty()) return;
    std::vector<std::string> docs = folder_documents(folder);
    if (docs.empty()) {
        message_box("info", "文件夹内无文档", "该文件夹中没有找到 Word 文档（.docx / .doc / .wps）。\n请确认论文已放在此文件夹下。");
        return;
    }
    docs = _readable_theses(docs);
    if (docs.empty()) return;
    thesis_paths = std::move(docs);
    thesis_path.set(thesis_paths.front());
    _thesis_changed();
}

void App::_pick_template() {
    if (running) return;
    std::string path = ask_open_file("选择学校模板");
    if (path.empty()) return;
    _template_chosen(path);
}

}  // namespace vlm::gui
