// The in-process runner: what an engine prints is the result, an exit request of any status is
// normal completion, other errors reach the caller, and runs never overlap.
#include "tests/engine/helpers.hpp"
#include "vlm_app/platform/errors.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <thread>

using namespace vlm;
using namespace vlm::engine;
using vlm::test::engine::FakeEngine;

namespace {

// Stands for an engine that stops with a failing status after printing its usage; that text is
// still the run's result.
int prints_usage_then_exits_1(const std::vector<std::string>&, std::ostream& out) {
    out << "用法：format-profile 模板.docx [-o 输出.json]\n";
    throw ExitRequest{1};
}
int prints_then_exits_0(const std::vector<std::string>&, std::ostream& out) {
    out << "已写出格式画像 -> p.json\n";
    throw ExitRequest{0};
}
// A nonzero status that is returned rather than thrown must be treated the same way, with the text
// kept.
int returns_status_3(const std::vector<std::string>&, std::ostream& out) {
    out << "{}\n";
    return 3;
}
int prints_nothing(const std::vector<std::string>&, std::ostream&) { return 0; }

int fails_after_half_a_report(const std::vector<std::string>&, std::ostream& out) {
    out << "# 论文格式校验报告：a.docx\n\n## 一、问题清单";
    throw Error("无法读取文档：word/document.xml 缺失");
}

// Writes past the stream it was given, straight to the process's standard error, to show which of
// the two the runner collects.
int notes_on_stderr(const std::vector<std::string>&, std::ostream& out) {
    std::cerr << "[图片归一化跳过] 坏图\n";
    out << "报告\n";
    return 0;
}

// One argument per line, so anything left over from an earlier vector or an earlier run's text
// shows up as an extra line.
int echoes_argv(const std::vector<std::string>& argv, std::ostream& out) {
    for (const auto& a : argv) out << a << "\n";
    return 0;
}

std::atomic<int> g_in_flight{0};
// Only ever rises during a run, so the test that reads it sets it back to 0 first.
std::atomic<int> g_max_in_flight{0};

// Prints its argument one character at a time, yielding in between, and counts how many runs
// are inside an engine at once.
int slow_echo(const std::vector<std::string>& argv, std::ostream& out) {
    int now = ++g_in_flight;
    int seen = g_max_in_flight.load();
    // Raises the maximum to this run's count. A failed exchange reloads seen, so the loop ends
    // once the value is stored or another thread has stored one at least as high: with now 2 and
    // seen 1 it stores 2.
    while (now > seen && !g_max_in_flight.compare_exchange_weak(seen, now)) {
    }
    for (int round = 0; round < 200; ++round) {
        // The loop goes byte by byte. A Chinese character has three bytes in UTF-8, so one run
        // yields 600 times, which gives a second run ample chance to mix in.
        for (char c : argv.at(1)) {
            out << c;
            std::this_thread::yield();
        }
        out << "\n";
    }
    --g_in_flight;
    return 0;
}

}  // namespace

TEST(Runner, ExitRequestsAndReturnsYieldThePrintedText) {
    struct Case {
        CommandMain engine;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {&prints_usage_then_exits_1, "用法：format-profile 模板.docx [-o 输出.json]\n"},
        {&prints_then_exits_0, "已写出格式画像 -> p.json\n"},
        {&returns_status_3, "{}\n"},
        {&prints_nothing, ""},
    };
    for (const auto& c : cases) {
        // Scoped to one turn of the loop, so each case installs its own engine under the same
        // module name.
        FakeEngine fake(FORMAT_PROFILE, c.engine);
        EXPECT_EQ(_run_module_main(FORMAT_PROFILE, {"format-profile"}), c.expected);
    }
}

TEST(Runner, AnErrorAfterHalfAReportReachesTheCallerAndNothingLeaksToStdout) {
    FakeEngine fake(FORMAT_CHECKER, &fails_after_half_a_report);
    testing::internal::CaptureStdout();
    try {
        _run_module_main(FORMAT_CHECKER, {"format_checker", "a.docx"});
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "无法读取文档：word/document.xml 缺失");
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // The runner is usable again afterwards.
    FakeEngine echo(FORMAT_CHECKER, &echoes_argv);
    // The exact text shows that the half report of the failed run was not kept and put in front of
    // this one.
    EXPECT_EQ(_run_module_main(FORMAT_CHECKER, {"format_checker", "b.docx"}), "format_checker\nb.docx\n");
}

TEST(Runner, StandardErrorIsNotCaptured) {
    FakeEngine fake(FORMAT_CHECKER, &notes_on_stderr);
    testing::internal::CaptureStderr();
    const std::string text = _run_module_main(FORMAT_CHECKER, {"format_checker", "a.docx"});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[图片归一化跳过] 坏图\n");
    EXPECT_EQ(text, "报告\n");
}

TEST(Runner, CallsInARowSeeOnlyTheirOwnVector) {
    FakeEngine fake(REF_REFORMAT, &echoes_argv);
    EXPECT_EQ(_run_module_main(REF_REFORMAT, {"ref-reformat", "a.docx", "-o", "b.docx"}),
              "ref-reformat\na.docx\n-o\nb.docx\n");
    // Shorter than the call before it, so arguments carried over would appear as further lines.
    EXPECT_EQ(_run_module_main(REF_REFORMAT, {"ref-reformat", "c.docx"}), "ref-reformat\nc.docx\n");
}

TEST(Runner, TwoThreadsAtOnceEachGetOnlyTheirOwnTextAndNeverOverlap) {
    FakeEngine fake(HEADINGS_FIX, &slow_echo);
    g_max_in_flight = 0;
    // Each string is written by one thread and read only after both joins, so they need no lock.
    std::string a, b;
    std::thread ta([&] { a = _run_module_main(HEADINGS_FIX, {"headings-fix", "甲"}); });
    std::thread tb([&] { b = _run_module_main(HEADINGS_FIX, {"headings-fix", "乙"}); });
    ta.join();
    tb.join();
    std::string want_a, want_b;
    for (int i = 0; i < 200; ++i) {
        want_a += "甲\n";
        want_b += "乙\n";
    }
    EXPECT_EQ(a, want_a);
    EXPECT_EQ(b, want_b);
    // Two would mean that the runs overlapped, even if their texts happened to come out whole.
    EXPECT_EQ(g_max_in_flight.load(), 1);
}

TEST(Runner, UnknownModulesAndEmptyEntriesAreRefused) {
    EXPECT_THROW(_run_module_main("no_such_engine", {"x"}), Error);
    EXPECT_THROW(replace_engine_main("no_such_engine", &echoes_argv), Error);
    // An empty entry is refused when it is installed, not later when the engine is called.
    EXPECT_THROW(replace_engine_main(HEADINGS_FIX, nullptr), Error);
    // The engine in place is untouched by the refusal.
    FakeEngine echo(HEADINGS_FIX, &echoes_argv);
    EXPECT_EQ(_run_module_main(HEADINGS_FIX, {"headings-fix", "a.docx"}), "headings-fix\na.docx\n");
}
