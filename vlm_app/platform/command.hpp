#pragma once
// The shared body of the tiny command executables: argv as strings, the engine's exit request as
// the exit status, and every error as one line on standard error with status 1, never an abort.
#include "vlm_app/platform/errors.hpp"

#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

namespace vlm {

using CommandMain = int (*)(const std::vector<std::string>&, std::ostream&);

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
