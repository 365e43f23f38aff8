#pragma once
// The template profile of one school template, and the command that writes it as JSON.
#include "vlm_app/platform/json.hpp"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vlm::format_profile {

// TemplateProfile: one JSON object with exactly these keys in this order: source, headings,
// headingStyles, body, levels, page, tables, refExample, spec, comment_count.
using TemplateProfile = Json;

// Reads the template package at `path` (never writes it) and assembles its profile: heading and
// body styles from the style definitions, first-section margins, a judgement of the first table,
// sample reference lines, the comment rules completed from structural-page paragraphs, the
// heading styles the real headings use, and per-level requirements in which a comment's value
// wins over the style's. Throws vlm::Error when the package cannot be read; no partial profile.
TemplateProfile extract(const std::string& path);

// What the "format-profile" command line says.
struct ProfileArgs {
    std::string template_path;
    std::optional<std::string> out_path;  // the value of the first "-o"
    bool operator==(const ProfileArgs&) const = default;
};
// The template, and "-o" PATH anywhere. None is a usage error (no template); an unknown option,
// "-o" without its value or a second path throws vlm::Error.
std::optional<ProfileArgs> parse_args(const std::vector<std::string>& argv);

// The "format-profile" command: argv[0] is the program name, the template, "-o" PATH
// anywhere writes the JSON text to PATH instead of printing it. Usage errors print the usage
// line to standard error and throw vlm::ExitRequest{1}; a template that cannot be read, or an output
// that names the template, throws vlm::Error before any file is written.
int main(const std::vector<std::string>& argv, std::ostream& out);

}  // namespace vlm::format_profile
