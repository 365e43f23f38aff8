// The run operations: one argument vector per engine run, the captured text written where the
// operation says, and the fix's fall-back without the change report.
#include "vlm_app/engine/engine.hpp"

#include "vlm_app/core/report_docx/report_docx.hpp"
#include "vlm_app/platform/fileio.hpp"

namespace vlm::engine {

namespace {

// Through a temporary file, so a failed write leaves no half-written output. (An output that
// names one of the run's inputs is refused before its engine runs.)
void write_text(const std::string& path, const std::string& text) { fileio::write_output(path, text); }

// A path the commands read by its place; one beginning with a dash would be read as an option.
std::string positional(const std::string& path) { return path.size() > 1 && path[0] == '-' ? "./" + path : path; }

struct FixAttempt {
    std::vector<std::string> argv;
    std::string label;
};

}  // namespace

std::string run_build_profile(const std::string& template_path, const std::string& out_json) {
    fileio::refuse_overwrite(out_json, {template_path});
    // Without "-o" the engine prints the whole profile instead of a one-line note.
    std::string text = _run_module_main(FORMAT_PROFILE, {"format-profile", positional(template_path)});
    // The profile is the program's own file in the shared temporary folder: a link planted at its
    // name is replaced, never written through.
    fileio::replace_file(out_json, text);
    return text;
}

std::string run_check(const std::string& path, const std::string& profile_path, const std::string& out_md) {
    if (!out_md.empty()) fileio::refuse_overwrite(out_md, {path, profile_path});
    std::vector<std::string> argv = {"format_checker", positional(path)};
    if (!profile_path.empty()) {
        argv.push_back("--profile");
        argv.push_back(profile_path);
    }
    std::string text = _run_module_main(FORMAT_CHECKER, argv);
    if (!out_md.empty()) write_text(out_md, text);
    return text;
}

std::string run_fix_headings(const std::string& src, const std::string& dst, const std::string& profile_path,
                             const std::string& report_docx, bool add_comments, bool modify,
                             const std::string& author, const std::string& xlsx_path) {
    std::vector<std::string> base = {"headings-fix", positional(src), positional(dst)};
    if (!profile_path.empty()) base.insert(base.end(), {"--profile", profile_path});
    if (!add_comments) base.push_back("--no-comments");
    if (!modify) base.push_back("--no-modify");
    if (!author.empty()) base.insert(base.end(), {"--author", author});
    if (!xlsx_path.empty()) base.insert(base.end(), {"--xlsx", xlsx_path});

    std::vector<FixAttempt> attempts;
    if (!report_docx.empty()) {
        std::vector<std::string> with_report = base;
        with_report.insert(with_report.end(), {"--report", report_docx});
        attempts.push_back({std::move(with_report), ATTEMPT_WITH_REPORT});
    }
    attempts.push_back({base, ATTEMPT_WITHOUT_REPORT});

    std::exception_ptr last;
    for (const auto& attempt : attempts) {
        try {
            return _run_module_main(HEADINGS_FIX, attempt.argv);
        } catch (const std::exception&) {
            last = std::current_exception();
            _log_fix_error(src, attempt.label, last, attempt.argv);
        }
    }
    std::rethrow_exception(last);
}

std::string run_annotate(const std::string& src, const std::string& dst, const std::string& profile_path,
                         const std::string& author, const std::string& xlsx_path) {
    return run_fix_headings(src, dst, profile_path, "", true, false, author, xlsx_path);
}

std::string run_reformat_refs(const std::string& src, const std::string& dst) {
    return _run_module_main(REF_REFORMAT, {"ref-reformat", positional(src), "-o", dst});
}

void md_to_docx(std::string_view md_text, const std::string& out_path) { report_docx::md_to_docx(md_text, out_path); }

}  // namespace vlm::engine
