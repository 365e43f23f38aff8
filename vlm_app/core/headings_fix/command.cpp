// The "headings-fix" command: the options read, the outputs checked, the fix run and its reports.
#include "vlm_app/core/headings_fix/command.hpp"

#include "vlm_app/core/docxutils/package.hpp"
#include "vlm_app/core/format_checker/diagnosis.hpp"
#include "vlm_app/core/format_profile/profile_file.hpp"
#include "vlm_app/core/format_profile/summary_block.hpp"
#include "vlm_app/core/headings_fix/change_list.hpp"
#include "vlm_app/core/headings_fix/fix.hpp"
#include "vlm_app/core/headings_fix/settings.hpp"
#include "vlm_app/core/report_docx/report_docx.hpp"
#include "vlm_app/core/xlsx_report/xlsx_report.hpp"
#include "vlm_app/platform/command.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/fileio.hpp"

#include <sstream>


namespace vlm::headings_fix {
namespace {

const CommandLine COMMAND_LINE{{"输入路径", "输出路径"},
                               {"--author", "--profile", "--report", "--xlsx"},
                               {"--no-comments", "--no-modify"},
                               {}};

std::optional<FixArgs> _from_line(const ReadLine& l) {
    if (l.positionals.size() < 2) return std::nullopt;
    FixArgs a;
    a.src = l.positionals[0];
    a.dst = l.positionals[1];
    a.add_comments = !l.has("--no-comments");
    a.modify = !l.has("--no-modify");
    a.author = l.value("--author");
    a.profile_path = l.value("--profile");
    a.report = l.value("--report");
    a.xlsx = l.value("--xlsx");
    if (a.report && a.report->empty()) a.report.reset();
    if (a.xlsx && a.xlsx->empty()) a.xlsx.reset();
    return a;
}

}  // namespace

std::optional<FixArgs> parse_args(const std::vector<std::string>& argv) {
    return _from_line(read_command_line(argv, COMMAND_LINE));
}

int main(const std::vector<std::string>& argv, std::ostream& out) {
    const ReadLine line = read_command_line(argv, COMMAND_LINE);
    line.tell(std::cerr);
    const auto args = _from_line(line);
    if (!args) usage_error(USAGE);
    const FixArgs& o = *args;
    // A folder or an empty path is refused before the work, not at the rename that ends it.
    fileio::check_output(o.dst);
    // Every output is checked before anything is read or written: an output naming the thesis,
    // the profile or another output would destroy it.
    std::vector<std::string> taken{o.src};
    if (o.profile_path) taken.push_back(*o.profile_path);
    fileio::refuse_overwrite(o.dst, taken);
    taken.push_back(o.dst);
    if (o.report) {
        fileio::refuse_overwrite(*o.report, taken);
        taken.push_back(*o.report);
    }
    if (o.xlsx) fileio::refuse_overwrite(*o.xlsx, taken);
    // What stands at each target (a read-only file, a folder, a missing folder) is judged before the
    // corrected copy is written, so that a refused report leaves no copy behind either.
    fileio::check_output(o.dst);
    if (o.report) fileio::check_output(*o.report);
    if (o.xlsx) fileio::check_output(*o.xlsx);

    _modify = o.modify;
    // The reader refuses a part in another form, which would leave the run on the general rules unseen.
    Json profile = o.profile_path ? format_profile::read_profile_file(*o.profile_path, true) : Json();
    // A damaged part the fix would copy as it stands is refused before the work, in one message,
    // rather than skipped by a stage and refused again at the write. The main part is the fix's.
    docxutils::LoadedPackage opened = docxutils::open_loaded(o.src);
    opened.check_copyable({}, {"word/document.xml"}, _part_the_run_reads);
    // The copy and the reports appear together or not at all, and nothing is printed of a run
    // whose outputs are not all there.
    fileio::OutputBatch outputs;
    std::ostringstream said;
    try {
        // A profile value the fix cannot apply names the profile file, as the reader's refusals do.
        // The copy's manual items, from the trees it is written from while it is written: nothing
        // is read back.
        format_checker::Issues manual;
        FixResult r = format_profile::with_profile_file(o.profile_path, [&] {
            return fix(std::move(opened), o.dst, profile, o.add_comments, o.author, std::cerr,
                       [&](const docxutils::LoadedPackage& copy) {
                           // On a thread of its own nothing may escape; the reports then list none.
                           try {
                               manual = format_checker::collect_manual_items(copy, profile);
                           } catch (...) {
                               manual.clear();
                           }
                       });
        });
        r.copy = docxutils::LoadedPackage{};
        {
            std::string summary;
            if (!profile.is_null() && json::truthy(profile)) {
                try {
                    summary = format_profile::profile_summary_block(profile);
                } catch (const std::exception&) {
                }
            }
            said << summary;
            _render(said, r.applied, r.low_conf, r.skipped_residue, r.style_info, o.dst, &manual);
            said << "\n";
        }
        if (o.report || o.xlsx) {
            // The rows are made from the records as each writer reads them, never held as one table.
            // The Word report is written first, so that a report that fails leaves no workbook.
            const ChangeReport report =
                _change_report(r.applied, r.low_conf, r.skipped_residue, r.style_info, &manual);
            if (o.report) {
                report_docx::write_change_report(*o.report, REPORT_TITLE, report.summary, report.columns, report.rows);
                said << "\n[已生成修改明细报告] " << *o.report << "\n";
            }
            if (o.xlsx) {
                xlsx_report::write_change_report_xlsx(*o.xlsx, REPORT_TITLE, report.summary, report.columns,
                                                      report.rows);
                said << "\n[已生成 Excel 修改明细] " << *o.xlsx << "\n";
            }
        }
        outputs.commit();
    } catch (const Error& e) {
        std::vector<std::string> all{o.dst};
        if (o.report) all.push_back(*o.report);
        if (o.xlsx) all.push_back(*o.xlsx);
        throw Error(e.what() + outputs.undone(all));
    }
    out << said.str();
    return 0;
}

}  // namespace vlm::headings_fix
