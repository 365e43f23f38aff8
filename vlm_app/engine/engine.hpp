#pragma once
// The engine facade: what the window calls to run the engines inside the program. Every
// operation takes file paths, blocks until its engine is done and reports a failure by an error
// whose what() is the whole message for the user. An optional path or name counts as given only
// when it is not empty text.
#include "vlm_app/engine/commands.hpp"
#include "vlm_app/engine/normalize.hpp"

#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace vlm::engine {

// Profile of a template: runs "format-profile" and writes the printed JSON to `out_json`, even
// when it is empty. Returns the printed text.
std::string run_build_profile(const std::string& template_path, const std::string& out_json);

// Markdown check report of a thesis, under `profile_path` when given; written to `out_md` only
// when given.
std::string run_check(const std::string& path, const std::string& profile_path = "",
                      const std::string& out_md = "");

inline const std::string ATTEMPT_WITH_REPORT = "模板+修改报告";
inline const std::string ATTEMPT_WITHOUT_REPORT = "模板（无修改报告）";

// Corrected (or, with `modify` false, annotated) copy of `src` at `dst`. With `report_docx` it
// first tries with the change report, then without it; the profile, switches, author and
// workbook are the same in both, so a named profile is never dropped for the general rules.
// Every failed attempt goes to the fix error log; when all fail the last error is rethrown.
std::string run_fix_headings(const std::string& src, const std::string& dst, const std::string& profile_path = "",
                             const std::string& report_docx = "", bool add_comments = true, bool modify = true,
                             const std::string& author = "", const std::string& xlsx_path = "");

// Annotated copy: the fix with comments on, modify off and no change report.
std::string run_annotate(const std::string& src, const std::string& dst, const std::string& profile_path = "",
                         const std::string& author = "", const std::string& xlsx_path = "");

// Reference list rewritten into `dst`; the engine writes `dst` only when it found a list.
std::string run_reformat_refs(const std::string& src, const std::string& dst);

// The Markdown report as a Word document.
void md_to_docx(std::string_view md_text, const std::string& out_path);

// --- fix error log ---

inline const std::string FIX_ERROR_LOG_NAME = "vlm_fix_error.log";
// The log in the system temporary folder.
std::string fix_error_log_path();
// Appends one record of a failed fix attempt and announces it on standard error. `argv` is the
// attempt's vector, the only call chain the facade can name. The log is opened without following
// links, created private to the user, and only when it is a regular file of the user; when it
// cannot be used the record and the notice are skipped. Never throws.
void _log_fix_error(const std::string& src, const std::string& label, const std::exception_ptr& exc,
                    const std::vector<std::string>& argv = {});

}  // namespace vlm::engine
