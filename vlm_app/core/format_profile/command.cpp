// The "format-profile" command: a template in, its profile out as JSON text.
#include "vlm_app/core/format_profile/profile.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/fileio.hpp"

#include <algorithm>

namespace vlm::format_profile {
namespace {

const char* const kUsage = "用法: format-profile 模板.docx [-o profile.json]";

[[noreturn]] void usage(std::ostream& out) {
    out << kUsage << "\n";
    throw ExitRequest{1};
}

}  // namespace

int main(const std::vector<std::string>& argv, std::ostream& out) {
    if (argv.size() < 2) usage(out);
    const std::string& path = argv[1];

    // "-o" is looked for in the whole vector; the first one decides.
    std::string out_path;
    const auto o = std::find(argv.begin(), argv.end(), "-o");
    if (o != argv.end()) {
        if (o + 1 == argv.end()) usage(out);
        out_path = *(o + 1);
    }
    // Refused before the template is read, so nothing is ever written over it.
    if (!out_path.empty()) fileio::refuse_overwrite(out_path, {path});

    const TemplateProfile prof = extract(path);
    const std::string text = json::dump(prof);

    if (!out_path.empty()) {
        fileio::write_output(out_path, text);
        out << "已写出格式画像 -> " << out_path << "\n";
    } else {
        out << text << "\n";
    }
    return 0;
}

}  // namespace vlm::format_profile
