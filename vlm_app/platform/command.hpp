#pragma once
// The shared body of the tiny command executables: argv as strings, the engine's exit request as
// the exit status, and every error as one line on standard error with status 1, never an abort.
// Also the option reading and the output end that the engine commands share.
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/fileio.hpp"

#include <algorithm>
#include <csignal>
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

// A command's line as the command takes it: the words for each positional path, in order, the
// options that take a value and those that do not, and what to say after a surplus argument.
struct CommandLine {
    std::vector<std::string_view> positionals;  // "输入路径", "输出路径"
    std::vector<std::string_view> value_options;
    std::vector<std::string_view> flags;
    std::string_view surplus_hint;              // "输出文件请用 -o 指定", or nothing
};

// What a line holds, read by CommandLine: options in any position, an option's value the element
// after it (whatever it looks like), and the positionals what is left, in order. A path that
// begins with "-" is given as "./-name".
struct ReadLine {
    std::vector<std::string> positionals;
    std::vector<std::pair<std::string, std::string>> values;  // in the order given, repeats included
    std::vector<std::string> flags;
    std::vector<std::string> notices;  // one line each, for standard error

    bool has(std::string_view flag) const { return std::find(flags.begin(), flags.end(), flag) != flags.end(); }
    // The value of the first occurrence of `opt`; none when it is absent.
    std::optional<std::string> value(std::string_view opt) const {
        for (const auto& [name, v] : values)
            if (name == opt) return v;
        return std::nullopt;
    }
    void tell(std::ostream& err) const {
        for (const std::string& n : notices) err << n << "\n";
    }
};

// Reads `argv` (argv[0] the program name) by `line`. An unknown option, an option left without its
// value and a positional more than the command takes are refused by name with an Error; a value
// option given again keeps its first value, with a notice. Fewer positionals than the command
// takes is not refused here: the command shows its usage text then.
ReadLine read_command_line(const std::vector<std::string>& argv, const CommandLine& line);

// Writes `usage` to standard error and ends the command with status 1.
[[noreturn]] void usage_error(std::string_view usage);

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
    // A reader that stops early makes a write fail like any other, with its message and status 1.
    std::signal(SIGPIPE, SIG_IGN);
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
