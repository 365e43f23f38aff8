#pragma once
// The "format-checker" command with its Markdown check report and JSON summary.
#include "vlm_app/core/format_checker/diagnosis.hpp"
#include "vlm_app/platform/json.hpp"

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vlm::format_checker {

// Twips text as centimetres to two places ("1800" gives "3.17cm"); a text that is no whole
// number is returned as it is.
std::string _cm(std::string_view twips);

// The Markdown check report (no final line feed), and the JSON summary; `profile` is what the
// profile file held (null without one).
std::string _check_report(const std::string& path, const Json& profile, const Diagnosis& d);
Json _json_summary(const std::string& path, const Json& profile, const Diagnosis& d);

// Reads the profile file of "--profile": a JSON object or null. Throws vlm::Error otherwise.
Json _read_profile(const std::string& path);

// What the "format-checker" command line says.
struct CheckerArgs {
    std::string thesis;
    bool json = false;
    std::optional<std::string> out_path, profile_path;  // the values of the first "-o", "--profile"
    bool operator==(const CheckerArgs&) const = default;
};
// The thesis, and the options anywhere. None is a usage error (no thesis); an unknown option, an
// option without its value or a second path throws vlm::Error.
std::optional<CheckerArgs> parse_args(const std::vector<std::string>& argv);

// The "format-checker" command: argv[0] the program name, the thesis and in any order
// "--json", "-o" PATH (the report or the JSON text) and "--profile" PATH. Usage errors print the
// usage text to standard error and throw
// vlm::ExitRequest{1}; every other failure is a vlm::Error and nothing is printed or written.
int main(const std::vector<std::string>& argv, std::ostream& out);

}  // namespace vlm::format_checker
