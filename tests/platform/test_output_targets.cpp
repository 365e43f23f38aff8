#include "tests/support/fixture.hpp"
#include "tests/support/targets.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/fileio.hpp"
#include "vlm_app/platform/zip.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <memory>

#include <unistd.h>

using namespace vlm;

TEST(OutputTargets, WhatIsAtThePathDecidesHowItIsWritten) {
    for (const auto& c : test::target_cases()) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string path = test::make_target(dir.path(), c.kind);
        if (path.empty()) {
            std::cout << "[  SKIPPED ] " << c.name << ": needs root and mknod\n";
            continue;
        }
        std::unique_ptr<test::FifoReader> reader;
        if (c.kind == test::TargetKind::fifo) reader = std::make_unique<test::FifoReader>(path);
        bool written = true;
        std::string error;
        try {
            fileio::write_output(path, "new");
        } catch (const Error& e) {
            written = false;
            error = e.what();
        }
        EXPECT_EQ(written, c.written) << error;
        if (!written) {
            EXPECT_NE(error.find(path), std::string::npos) << error;
        }
        EXPECT_EQ(test::describe_target(path), test::expected_target(c.kind, c.written, "new"));
        if (reader) {
            EXPECT_EQ(reader->take(), "new");
        }
        // No temporary file is left beside the target.
        int others = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            if (e.path().filename().string().find(".tmp") != std::string::npos) ++others;
        EXPECT_EQ(others, 0);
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
