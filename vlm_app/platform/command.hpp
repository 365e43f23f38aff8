#pragma once
// The shared body of the tiny command executables: argv as strings, the engine's exit request as
// the exit status, and every error as one line on standard error with status 1, never an abort.
// Also the option reading and the output end that the engine commands share.
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/fileio.hpp"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <iostream>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vlm {

using CommandMain = int (*)(const std::vector<std::string>&, std::ostream&);

// Options are looked for in the whole vector, the program name and the positionals included, and
// the first occurrence decides; the commands have always read them so.

// Whether `opt` occurs in `argv`.
inline bool has_option(const std::vector<std::string>& argv, std::string_view opt) {
    return std::find(argv.begin(), argv.end(), opt) != argv.end();
}

// The element after the first occurrence of `opt`; none when `opt` is absent or is the last
// element (see is_last).
inline std::optional<std::string> option_value(const std::vector<std::string>& argv, std::string_view opt) {
    const auto it = std::find(argv.begin(), argv.end(), opt);
    if (it == argv.end() || it + 1 == argv.end()) return std::nullopt;
    return *(it + 1);
}

// Whether the first occurrence of `opt` is the last element: an option left without its value.
inline bool is_last(const std::vector<std::string>& argv, std::string_view opt) {
    const auto it = std::find(argv.begin(), argv.end(), opt);
    return it != argv.end() && it + 1 == argv.end();
}

// What a command's line holds besides the elements the command reads by position: the words for
// each positional path, the options that take a value and those that do not, and what to say
// after a surplus argument. Only for telling the user what is ignored; the reading itself stays
// with has_option and option_value.
struct CommandLine {
    std::vector<std::string_view> positionals;  // "输入路径", "输出路径"
    std::string_view positionals_together;      // "输入和输出路径"
    std::vector<std::string_view> value_options;
    std::vector<std::string_view> flags;
    std::string_view surplus_hint;              // "输出文件请用 -o 指定", or nothing
};

// One Chinese line for each thing of `argv` the command ignores or takes otherwise than it reads
// at first sight: a positional path that is an option name (it still acts as the option too), an
// unknown option (with the value after it), a value option given again (the first counts), an
// argument nothing takes; and, first, the value option whose first occurrence is last. Nothing
// while `argv` lacks a positional path: the usage text says enough then.
std::vector<std::string> command_line_notices(const std::vector<std::string>& argv, const CommandLine& line);
// Writes command_line_notices to `err`, one per line.
void tell_command_line(const std::vector<std::string>& argv, const CommandLine& line, std::ostream& err);

// The end of a command that writes its text to a file or prints it: with a non-empty `path`,
// writes `text` there (fileio::write_output) and prints `written` followed by the path; otherwise prints
// `text`. Each with one line feed.
inline void write_or_print(std::ostream& out, const std::string& text, const std::string& path,
                           std::string_view written) {
    if (path.empty()) {
        out << text << "\n";
        return;
    }
    fileio::write_output(path, text);
    out << written << path << "\n";
}

namespace detail {

// A message that names a path holding line breaks must still be one line.
inline std::string one_line_message(const char* what) {
    std::string s = what ? what : "";
    for (char& c : s)
        if (c == '\n' || c == '\r') c = ' ';
    return s;
}

inline int report_failure(const std::string& message) {
    std::cout.flush();
    std::cerr << message << "\n";
    std::cerr.flush();
    return 1;
}

}  // namespace detail

inline int run_command(int argc, char** argv, CommandMain main) {
    int status = 0;
    try {
        std::vector<std::string> args;
        for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
        status = main(args, std::cout);
    } catch (const ExitRequest& e) {
        status = e.status;
    } catch (const Error& e) {
        return detail::report_failure(detail::one_line_message(e.what()));
    } catch (const std::filesystem::filesystem_error& e) {
        // Its own text is English and names the call; the user needs the file and the reason.
        return detail::report_failure(detail::one_line_message(
            ("无法处理文件：" + e.path1().string() + "（" + fileio::system_reason(e.code().value()) + "）").c_str()));
    } catch (const std::bad_alloc&) {
        return detail::report_failure("处理失败：内存不足。");
    } catch (const std::exception& e) {
        return detail::report_failure("处理失败：" + detail::one_line_message(e.what()));
    } catch (...) {
        return detail::report_failure("处理失败：未知错误。");
    }
    // Output that could not be written (a full disk behind a redirection) is a failure too.
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "无法写出标准输出。\n";
        return 1;
    }
    return status;
}

}  // namespace vlm
