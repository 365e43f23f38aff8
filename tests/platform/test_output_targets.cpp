/*
 * Writes outputs to real paths in temporary folders, then checks what is there: kind, mode and
 * content of the target, leftover temporary files and the wording of errors. Text goes through
 * fileio and packages through the zip writers, and both are held to the same rules. Batched
 * outputs wait under temporary names from the construction of an OutputBatch until its commit, so
 * the order of writes, commit and destruction decides what stays. Failures come from the system
 * itself: a file size limit, link loops and folders made read-only.
 */
#include "tests/support/fixture.hpp"
#include "tests/support/targets.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/fileio.hpp"
#include "vlm_app/platform/zip.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>

#include <fcntl.h>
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
            // What goes to a reader is gone from the path, so its bytes are taken from the
            // reader's side before the target is described.
            if (target->reader) {
                const std::string got = target->reader->take();
                if (package) bytes = got;
                else EXPECT_EQ(got, "new");
            } else if (package && written && c.kind != test::TargetKind::char_device) {
                // The compressed bytes are not known in advance, so what is found serves as the
                // expected content, and the archive check below proves it. A character device
                // keeps nothing to read, which leaves bytes empty and skips that check.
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
    // A fixed seed gives the same noise on each run. It has to compress badly: zeros would deflate
    // to about a kilobyte and never reach the limit.
    for (char& ch : noise) ch = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    test::TempDir dir;
    const std::string path = dir.file("big.docx");
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // Only the soft limit drops; an unprivileged process could not raise a lowered hard limit
    // again.
    small.rlim_cur = 100'000;
    // Passing the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with an error instead.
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
    // The first 17 characters end after the mode; what follows is package bytes. The link must
    // survive and the file behind it keep 640.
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
    // Counts every entry, so a leftover temporary file shows up as one too many.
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
        // The batch is not passed along: while it lives, write_output and the zip writers divert
        // to temporary files, and where() gives the path that holds the new content.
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
    // The end of the block destroyed the batch without a commit, which drops both held outputs.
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

namespace {

// The entries of `dir` by name, each as describe_target gives it, without a file's mode.
std::map<std::string, std::string> entries(const std::string& dir) {
    std::map<std::string, std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        std::string what = test::describe_target(e.path().string());
        // The mode stands at characters 5 to 7, so the search for a space from 5 on finds 8, and
        // "file 640 old" becomes "file old". Links keep the mode of their target.
        if (what.starts_with("file ")) what = "file " + what.substr(what.find(' ', 5) + 1);
        found[e.path().filename().string()] = what;
    }
    return found;
}

// The one entry of `dir` that is a temporary file of `name`, by its path; "" when there is none.
std::string temporary_of(const std::string& dir, const std::string& name) {
    // The random end of the name is unknown, so the fixed start is matched. A second hit gives a
    // text that is no path, and the comparison fails instead of picking one.
    std::string found;
    for (const auto& [entry, what] : entries(dir))
        if (entry.starts_with("." + name + ".tmp")) found = found.empty() ? dir + "/" + entry : "more than one";
    return found;
}

void set_mtime(const std::string& path, std::time_t when) {
    const timespec times[2] = {{when, 0}, {when, 0}};
    // Without AT_SYMLINK_NOFOLLOW the time would land on the file behind a link, and the link
    // would keep its fresh one. A failed assertion returns from this helper only, not from the
    // calling test.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

}  // namespace

TEST(OutputTargets, AWriteFirstRemovesTheTemporariesAKilledRunLeftForItsTarget) {
    test::TempDir dir;
    const std::time_t now = std::time(nullptr);
    enum What { old_file, fresh_file, folder, link, others_file };
    struct Planted {
        const char* name;
        What what;
        bool removed;
    };
    // Removal needs the whole shape: a dot, the target's name, .tmp and exactly six letters or
    // digits. Five or seven characters, a dash, a missing or extra dot or another target's name
    // keep a file. The last three fit the shape but are a folder, a link and a file of another
    // owner.
    const Planted planted[] = {
        {".o.docx.tmpAbc123", old_file, true},
        {".o.docx.tmp0zZ9aA", old_file, true},
        // Changed after this process started, as the temporary file of a run still going is.
        {".o.docx.tmpNew456", fresh_file, false},
        {".o.docx.tmpAbc12", old_file, false},
        {".o.docx.tmpAbc1234", old_file, false},
        {".o.docx.tmpAb-123", old_file, false},
        {"o.docx.tmpAbc123", old_file, false},
        {".o.docx.tmp.Abc123", old_file, false},
        {".r.docx.tmpAbc123", old_file, false},
        {".o.docx.tmpDir123", folder, false},
        {".o.docx.tmpLnk123", link, false},
        {".o.docx.tmpOth123", others_file, false},
    };
    std::ofstream(dir.file("linked")) << "kept";
    ::chmod(dir.file("linked").c_str(), 0644);
    // Holds only what could be planted, so a skipped entry is not expected later.
    std::vector<const Planted*> made;
    for (const Planted& p : planted) {
        const std::string path = dir.file(p.name);
        if (p.what == others_file && ::geteuid() != 0) {
            std::cout << "[  SKIPPED ] " << p.name << ": a file of another user needs root to make\n";
            continue;
        }
        if (p.what == folder) std::filesystem::create_directory(path);
        else if (p.what == link) std::filesystem::create_symlink("linked", path);
        else std::ofstream(path) << "left";
        if (p.what == others_file) {
            ASSERT_EQ(::lchown(path.c_str(), 65534, 65534), 0);
        }
        // The files were just made, so the old ones must be dated back an hour to precede the
        // start of this process; the fresh one goes an hour ahead.
        set_mtime(path, p.what == fresh_file ? now + 3600 : now - 3600);
        made.push_back(&p);
    }
    fileio::write_output(dir.file("o.docx"), "new");
    // Only what the write made and what was not a killed run's temporary file of o.docx.
    std::map<std::string, std::string> kept = {{"o.docx", "file new"}, {"linked", "file kept"}};
    for (const Planted* p : made)
        if (!p->removed)
            kept[p->name] = p->what == folder ? "folder" : p->what == link ? "link -> file 644 kept" : "file left";
    EXPECT_EQ(entries(dir.path()), kept);
}

// A folder that turns read-only while a run writes: the failure names the temporary files left
// and says what is at each output path, and only that.
TEST(OutputTargets, AWriteThatFailsMidwaySaysWhatItLeaves) {
    // The names give the moment of the fault: after the content is in the temporary file but
    // before its rename, before the last write, or between the writes and the commit. other_error
    // leaves the folder writable, so temporary files can be deleted there.
    enum Fault { shut_then_rename, shut_then_write, shut_then_commit, other_error };
    struct Case {
        const char* name;
        // Without a batch, one ReplacingFile is driven by hand, since the folder has to change
        // between its write and its commit.
        bool batch;
        // "a", "b", "c" stand in the folder <D> that is made read-only, "o" in the other folder
        // <O>; the outputs are written in this order, all but the last before the fault, or all
        // of them for a fault after the writes.
        std::vector<std::string> outputs;
        std::vector<std::string> old;  // those that hold "old" before the run
        Fault fault;
        std::string said;                                     // <Tx>: the temporary file of x
        std::map<std::string, std::string> left, left_other;  // what is in each folder after
    };
    const std::string old = "file old", written = "file new";
    // Commit renames in the order of writing. With o and b, o reaches its own folder first and
    // stays; b then fails in the shut folder, keeps its old content and leaves <Tb> behind. After
    // an unrelated error, a and c, which did not exist before, are deleted, while b, which did, is
    // said to be unchanged. A device cannot be undone, so the message says that what was sent
    // stays sent.
    const std::vector<Case> cases = {
        {"an output whose folder turns read-only before its rename", false, {"a"}, {"a"}, shut_then_rename,
         "无法写入文件：<D>/a（没有访问权限）；临时文件 <Ta> 未能删除", {{"a", old}, {"<Ta>", written}}, {}},
        {"a batch whose folder turns read-only before its last output", true, {"a", "b", "c"}, {"b"}, shut_then_write,
         "无法写入文件：<D>/c（目标文件夹不存在或不可写）；<D>/b 保持原样；临时文件 <Ta>、<Tb> 未能删除",
         {{"b", old}, {"<Ta>", written}, {"<Tb>", written}}, {}},
        {"a batch whose folder turns read-only before its renames", true, {"a", "b", "c"}, {"b", "c"},
         shut_then_commit, "无法写入文件：<D>/a（没有访问权限）；<D>/b、<D>/c 保持原样；临时文件 <Ta>、<Tb>、<Tc> 未能删除",
         {{"b", old}, {"c", old}, {"<Ta>", written}, {"<Tb>", written}, {"<Tc>", written}}, {}},
        {"a batch whose second folder turns read-only before its renames", true, {"o", "b"}, {"o", "b"},
         shut_then_commit, "无法写入文件：<D>/b（没有访问权限）；已写出的 <O>/o 仍保留；<D>/b 保持原样；临时文件 <Tb> 未能删除",
         {{"b", old}, {"<Tb>", written}}, {{"o", written}}},
        {"a batch that fails after its writes for another reason", true, {"a", "b", "c"}, {"b"}, other_error,
         "另一个错误；本次已写好的 <D>/a、<D>/c 已删除；<D>/b 保持原样", {{"b", old}}, {}},
        {"a batch that has sent an output into a device", true, {"a", "/dev/null"}, {}, other_error,
         "另一个错误；本次已写好的 <D>/a 已删除；已送出的 /dev/null 无法收回", {}, {}},
        {"a batch that fails before it writes", true, {"a"}, {"a"}, shut_then_write,
         "无法写入文件：<D>/a（目标文件夹不存在或不可写）", {{"a", old}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir top;
        const std::string dir = top.file("shut"), other = top.file("other");
        std::filesystem::create_directory(dir);
        std::filesystem::create_directory(other);
        auto path_of = [&](const std::string& name) {
            return name.starts_with("/") ? name : (name == "o" ? other : dir) + "/" + name;
        };
        for (const std::string& name : c.old) {
            std::ofstream(path_of(name)) << "old";
            ::chmod(path_of(name).c_str(), 0640);
        }
        test::give_to_fault_user(top.path());
        // Mode bits don't stop root, so the run has to happen as an ordinary user or the read-only
        // folder would have no effect.
        const std::optional<std::string> said = test::as_fault_user([&]() -> std::string {
            std::vector<std::string> outputs;
            for (const std::string& name : c.outputs) outputs.push_back(path_of(name));
            // Only shut_then_write holds its last output back; with a single output, as in the
            // last case, nothing is written before the fault.
            const std::size_t before = c.fault == shut_then_write ? outputs.size() - 1 : outputs.size();
            // Declared outside the try block: a batch inside would be destroyed before the
            // handler, which still asks it for undone().
            std::optional<fileio::OutputBatch> batch;
            if (c.batch) batch.emplace();
            try {
                if (!c.batch) {
                    fileio::ReplacingFile f(outputs[0]);
                    fileio::write_all(f.fd(), "new");
                    ::chmod(dir.c_str(), 0555);
                    f.commit();
                    return "written";
                }
                for (std::size_t i = 0; i < before; ++i) fileio::write_output(outputs[i], "new");
                if (c.fault == other_error) throw Error("另一个错误");
                ::chmod(dir.c_str(), 0555);
                if (c.fault == shut_then_write) fileio::write_output(outputs.back(), "new");
                batch->commit();
                return "written";
            } catch (const Error& e) {
                // The text of undone() follows the error's own; in the last case it adds nothing,
                // as no write had succeeded.
                return e.what() + (batch ? batch->undone(outputs) : std::string());
            }
        });
        if (!said) GTEST_SKIP() << "cannot run as an unprivileged user, whom a read-only folder stops";
        ::chmod(dir.c_str(), 0755);
        // The temporary names end in random characters, so they are looked up in the folder on
        // each call; this works only after the run. A missing one expands to nothing and makes the
        // comparison fail.
        auto expand = [&](std::string s) {
            for (const auto& [token, value] : std::vector<std::pair<std::string, std::string>>{
                     {"<D>", dir}, {"<O>", other}, {"<Ta>", temporary_of(dir, "a")},
                     {"<Tb>", temporary_of(dir, "b")}, {"<Tc>", temporary_of(dir, "c")}})
                for (auto at = s.find(token); at != std::string::npos; at = s.find(token))
                    s.replace(at, token.size(), value);
            return s;
        };
        EXPECT_EQ(*said, expand(c.said));
        auto expect_left = [&](const std::string& folder, const std::map<std::string, std::string>& want) {
            std::map<std::string, std::string> expected;
            for (const auto& [name, what] : want) {
                // A key such as <Ta> expands to a full path and is cut after its last slash. A
                // plain a has no slash: npos + 1 wraps to 0 and the whole name stays.
                const std::string path = expand(name);
                expected[path.substr(path.find_last_of('/') + 1)] = what;
            }
            EXPECT_EQ(entries(folder), expected) << folder;
        };
        expect_left(dir, c.left);
        expect_left(other, c.left_other);
    }
}
