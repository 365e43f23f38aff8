#include "tests/support/fixture.hpp"
#include "tests/support/targets.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/fileio.hpp"
#include "vlm_app/platform/zip.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <memory>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>

using namespace vlm;

TEST(OutputTargets, WhatIsAtThePathDecidesHowItIsWritten) {
    // Text, and a package large enough to be written in many pieces wherever it goes.
    std::string text;
    while (text.size() < 300'000) text += "第 " + std::to_string(text.size()) + " 段\n";
    for (bool package : {false, true}) {
        for (const auto& c : test::target_cases()) {
            SCOPED_TRACE(std::string(c.name) + (package ? ", package" : ""));
            test::TempDir dir;
            auto target = test::prepare_target(dir.path(), c);
            if (!target) continue;
            const std::string& path = target->path;
            bool written = true;
            std::string error;
            try {
                if (package)
                    vlm::zip::write_new_produced(path, {{"a.txt", {}, [&](const vlm::zip::Sink& sink) { sink(text); }}});
                else
                    fileio::write_output(path, "new");
            } catch (const Error& e) {
                written = false;
                error = e.what();
            }
            EXPECT_EQ(written, c.written) << error;
            if (!written) {
                EXPECT_EQ(error, "无法写入文件：" + path + "（" + c.refusal + "）");
            }
            // What reached the target.
            std::string bytes = package ? "" : "new";
            if (target->reader) {
                const std::string got = target->reader->take();
                if (package) bytes = got;
                else EXPECT_EQ(got, "new");
            } else if (package && written && c.kind != test::TargetKind::char_device) {
                bytes = test::read_file(path);
            }
            EXPECT_EQ(test::describe_target(path), test::expected_target(c.kind, written, bytes));
            if (package && !bytes.empty()) {
                fileio::write_output(dir.file("copy.zip"), bytes);
                EXPECT_EQ(vlm::zip::Archive(dir.file("copy.zip")).read("a.txt"), text);
            }
            // No temporary file is left beside the target.
            int others = 0;
            for (const auto& e : std::filesystem::directory_iterator(dir.path()))
                if (e.path().filename().string().find(".tmp") != std::string::npos) ++others;
            EXPECT_EQ(others, 0);
        }
    }
}

TEST(OutputTargets, RefusalsComeBeforeAnyWrite) {
    test::TempDir dir;
    const std::string folder = test::make_target(dir.path(), test::TargetKind::folder);
    EXPECT_THROW(fileio::check_output(folder), Error);
    EXPECT_THROW(fileio::check_output(dir.file("no/such/r.md")), Error);
    EXPECT_NO_THROW(fileio::check_output(dir.file("r.md")));
    EXPECT_FALSE(fileio::exists(dir.file("r.md")));
    // A chain of links that never ends is an error, not a loop.
    ASSERT_EQ(::symlink("b", dir.file("a").c_str()), 0);
    ASSERT_EQ(::symlink("a", dir.file("b").c_str()), 0);
    EXPECT_THROW(fileio::write_output(dir.file("a"), "x"), Error);
    EXPECT_EQ(test::describe_target(dir.file("a")).substr(0, 4), "link");
}

TEST(OutputTargets, APackageWriteThatFailsMidwayLeavesNothing) {
    // The file size limit makes a write fail after the first hundred kilobytes.
    std::string noise(1'000'000, '\0');
    std::uint32_t x = 1;
    for (char& ch : noise) ch = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    test::TempDir dir;
    const std::string path = dir.file("big.docx");
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 100'000;
    auto* was = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    try {
        vlm::zip::write_new_produced(path, {{"noise.bin", {}, [&](const vlm::zip::Sink& sink) { sink(noise); }}});
    } catch (const Error& e) {
        error = e.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, was);
    EXPECT_EQ(error, "无法写入文件：" + path + "（文件过大）");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(OutputTargets, PackagesGoThroughTheSameWriter) {
    test::TempDir dir;
    const std::string link = test::make_target(dir.path(), test::TargetKind::link_to_file);
    vlm::zip::write_new(link, {{"a.txt", "hello"}});
    EXPECT_EQ(test::describe_target(link).substr(0, 17), "link -> file 640 ");
    EXPECT_EQ(vlm::zip::Archive(dir.file("real")).read("a.txt"), "hello");

    test::TempDir other;
    const std::string read_only = test::make_target(other.path(), test::TargetKind::read_only);
    EXPECT_THROW(vlm::zip::write_new(read_only, {{"a.txt", "hello"}}), Error);
    EXPECT_EQ(test::describe_target(read_only), "file 444 old");
    // A copy through a link that leads back to its source is refused.
    EXPECT_THROW(vlm::zip::write_copy(dir.file("real"), link, {}), Error);
    EXPECT_EQ(vlm::zip::Archive(dir.file("real")).read("a.txt"), "hello");
}

TEST(OutputTargets, ABatchPutsItsOutputsInPlaceTogetherOrNotAtAll) {
    test::TempDir dir;
    const std::string copy = dir.file("修正.docx"), report = dir.file("明细.docx"), own = dir.file("settings.json");
    auto only_targets = [&](std::size_t n) {
        std::size_t count = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
            (void)e;
            ++count;
        }
        EXPECT_EQ(count, n);
    };
    fileio::write_output(report, "old report");
    ::chmod(report.c_str(), 0640);
    {
        // Dropped before commit, as when a later output fails: nothing new, the old file as it was.
        fileio::OutputBatch batch;
        fileio::write_output(report, "new report");
        zip::write_new(copy, {{"a.xml", "<a/>"}});
        EXPECT_EQ(batch.held(), (std::vector<std::string>{report, copy}));
        EXPECT_EQ(test::read_file(fileio::OutputBatch::where(report)), "new report");
        EXPECT_NE(fileio::OutputBatch::where(copy), copy);
        EXPECT_FALSE(fileio::exists(copy));
        // The window's own files are never held.
        fileio::replace_file(own, "{}");
        EXPECT_EQ(test::read_file(own), "{}");
    }
    EXPECT_EQ(test::read_file(report), "old report");
    EXPECT_FALSE(fileio::exists(copy));
    only_targets(2);
    {
        fileio::OutputBatch batch;
        fileio::write_output(report, "new report");
        zip::write_new(copy, {{"a.xml", "<a/>"}});
        EXPECT_EQ(test::read_file(report), "old report");
        batch.commit();
        EXPECT_TRUE(batch.held().empty());
    }
    EXPECT_EQ(test::read_file(report), "new report");
    struct stat st {};
    ::stat(report.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);  // a replaced output keeps its mode
    EXPECT_EQ(zip::Archive(copy).read("a.xml"), "<a/>");
    EXPECT_EQ(fileio::OutputBatch::where(copy), copy);
    only_targets(3);
}
