// The "ref-reformat" command: report on the reference list and, with -o, the reformatted copy.
#include "vlm_app/core/docxutils/package.hpp"
#include "vlm_app/core/ref_reformat/detail.hpp"
#include "vlm_app/core/ref_reformat/ref_reformat.hpp"
#include "vlm_app/platform/command.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/fileio.hpp"

#include <iostream>
#include <sstream>

namespace vlm::ref_reformat {
namespace {

const CommandLine LINE{{"输入路径"}, {"-o"}, {}, "输出文件请用 -o 指定"};

std::optional<RefArgs> from_line(const ReadLine& l) {
    if (l.positionals.empty()) return std::nullopt;
    return RefArgs{l.positionals[0], l.value("-o")};
}

}  // namespace

std::optional<RefArgs> parse_args(const std::vector<std::string>& argv) {
    return from_line(read_command_line(argv, LINE));
}

int main(const std::vector<std::string>& argv, std::ostream& out) {
    const ReadLine line = read_command_line(argv, LINE);
    line.tell(std::cerr);
    const auto args = from_line(line);
    if (!args) usage_error(USAGE);
    const std::string& src = args->source;
    const std::optional<std::string>& dst = args->dest;
    const bool write = dst && !dst->empty();
    if (write) fileio::refuse_overwrite(*dst, {src});

    // The package is read once: the report and the copy work on the same tree and records.
    docxutils::LoadedPackage pkg = docxutils::load(src);
    // The notice on unreadable styles waits: a copy refused for that part says so once, alone.
    std::ostringstream styles_notice;
    const auto styles = detail::style_map_of(pkg, &styles_notice);
    const auto records = docxutils::paragraphs(*pkg.root, styles ? &*styles : nullptr);
    const RegionContext ctx = region_context(pkg, styles ? &*styles : nullptr);
    const std::vector<ReferenceEntry> refs = extract_refs(records, &ctx);
    if (refs.empty()) {
        std::cerr << styles_notice.str();
        out << NO_REFERENCES << "\n";
        return 0;
    }
    // A copy of a package whose own structure is damaged would not open: refused before the
    // report, so nothing claims a copy that is never written.
    if (write) docxutils::check_copyable(*pkg.zip, {}, {"word/document.xml"});
    std::cerr << styles_notice.str();
    std::vector<ReformatResult> results = reformat(refs);
    std::optional<std::string> notice = _list_notice(refs);
    const std::vector<xml::Element*> entry_paras = _entry_paragraphs(*pkg.root, records, results.size(), &ctx);
    // A citation manager's list is the manager's to restyle.
    _leave_manager_list(results, entry_paras, notice);
    // The report says which entries the copy leaves for a person, as the copy will.
    _hold_entries(results, entry_paras);
    out << _render(results, notice) << "\n";
    if (write) {
        _replace_in_docx(pkg, records, ctx, src, *dst, results, notice);
        out << "\n已写出重排后文档 -> " << *dst << "\n";
    }
    return 0;
}

}  // namespace vlm::ref_reformat
