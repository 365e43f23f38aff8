// Every package the fixer and the reformatter write opens: a part they copy as it stands, damaged
// in the input, makes the run refuse before writing; and a run whose later output fails leaves
// none of its outputs behind.
#include "tests/support/fixture.hpp"
#include "tests/support/office.hpp"
#include "vlm_app/platform/fileio.hpp"
#include "vlm_app/platform/xml.hpp"
#include "vlm_app/platform/zip.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vlm::test {
namespace damaged_parts_test {

namespace fs = std::filesystem;

const std::string THESIS = "18-szu-thesis-reviewed-12comments.docx";

// The part's text past its declaration and up to the end of its root's start tag, where a
// damage inside the root goes.
std::size_t inside_root(const std::string& xml) {
    std::size_t at = xml.find("?>");
    at = xml.find('<', at == std::string::npos ? 0 : at + 2);
    return xml.find('>', at) + 1;
}

std::string without_declaration(const std::string& xml) {
    const std::size_t end = xml.find("?>");
    return xml.starts_with("<?xml") && end != std::string::npos ? xml.substr(end + 2) : xml;
}

struct Damage {
    const char* name;
    std::string (*apply)(const std::string& xml);
};

const Damage DAMAGES[] = {
    {"garbage", [](const std::string&) { return std::string("\x01\x02 not xml <<"); }},
    {"bad UTF-8", [](const std::string& x) { return x.substr(0, inside_root(x)) + "\xC3\x28" + x.substr(inside_root(x)); }},
    {"a control character",
     [](const std::string& x) { return x.substr(0, inside_root(x)) + "\x01" + x.substr(inside_root(x)); }},
    {"an entity declaration",
     [](const std::string& x) {
         return "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY e \"x\">]>" + without_declaration(x);
     }},
    {"an unknown encoding",
     [](const std::string& x) { return "<?xml version=\"1.0\" encoding=\"x-vlm-unknown\"?>" + without_declaration(x); }},
};

const char* const PARTS[] = {"word/settings.xml", "word/fontTable.xml", "word/numbering.xml", "word/footnotes.xml",
                             "word/styles.xml"};

// Why a written package would not open: the first XML part that does not parse; empty when all do.
std::string unparsed_part(const std::string& package) {
    zip::Archive z(package);
    for (const auto& e : z.entries()) {
        if (!(e.name.ends_with(".xml") || e.name.ends_with(".rels"))) continue;
        try {
            xml::parse(*z.read(e.name));
        } catch (const std::exception&) {
            return e.name;
        }
    }
    return "";
}

TEST(DamagedParts, EveryRunRefusesBeforeWritingOrWritesAPackageThatOpens) {
    VLM_NEEDS_CORPUS();
    TempDir dir;
    const std::string src = corpus(THESIS);
    const zip::Archive original(src);
    struct Run {
        const char* name;
        const char* program;
        std::vector<std::string> options;
    };
    const std::vector<Run> runs = {
        {"fix with comments", "headings-fix", {}},
        {"fix without comments", "headings-fix", {"--no-comments"}},
        {"comments only", "headings-fix", {"--no-modify"}},
        {"reference reformat", "ref-reformat", {}},
    };
    // The thesis as it is first: every run writes a copy, which the office program must open too.
    struct Input {
        std::string name, part;  // no part: the thesis undamaged
        std::string path;
    };
    std::vector<Input> inputs = {{"the thesis as it is", "", src}};
    for (const char* part : PARTS) {
        const std::optional<std::string> text = original.read(part);
        ASSERT_TRUE(text) << part;
        for (const Damage& d : DAMAGES) {
            const std::string in = dir.file(std::to_string(inputs.size()) + "-in.docx");
            zip::write_copy(src, in, {zip::Content{part, d.apply(*text), {}}});
            inputs.push_back({std::string(part) + " with " + d.name, part, in});
        }
    }
    std::vector<std::string> written, written_as;
    int n = 0;
    for (const Input& in : inputs) {
        SCOPED_TRACE(in.name);
        for (const Run& r : runs) {
            SCOPED_TRACE(r.name);
            const std::string out = dir.file(std::to_string(n++) + ".docx");
            std::vector<std::string> args = {in.path};
            if (std::string(r.program) == "ref-reformat") args.insert(args.end(), {"-o", out});
            else args.push_back(out);
            args.insert(args.end(), r.options.begin(), r.options.end());
            const RunResult res = run_bin(r.program, args);
            if (res.status != 0 || in.part.empty()) {
                EXPECT_EQ(res.status, in.part.empty() ? 0 : 1) << res.err;
            }
            if (res.status != 0) {
                EXPECT_EQ(res.err, "输入文件的 " + in.part + " 已损坏，无法写出可打开的副本：" + in.path + "\n");
                EXPECT_EQ(res.out, "");
                EXPECT_FALSE(fs::exists(out));
                continue;
            }
            // A reformatter that finds no reference list writes nothing.
            if (!fs::exists(out)) {
                EXPECT_FALSE(in.part.empty()) << res.out;
                continue;
            }
            EXPECT_EQ(unparsed_part(out), "") << res.err;
            written.push_back(out);
            written_as.push_back(in.name + ", " + r.name);
        }
    }
    EXPECT_GE(written.size(), runs.size());
    // Every copy written opens in a real office program.
    if (written.empty() || office_skipped()) return;
    const auto converted = convert_all_with_office(written, "txt:Text", dir.file("txt"));
    for (std::size_t i = 0; i < written.size(); ++i) EXPECT_TRUE(converted[i]) << written_as[i];
}

// Reads the fifo `copy` to its end, as a viewer the copy is sent to would, and then takes
// `folder` away: made read-only, or, for root, whom no mode stops, replaced by a file (a folder
// merely removed is made again by the writers). The run's later outputs there then fail, after
// the report it writes in between.
std::thread take_folder_after(const std::string& copy, const std::string& folder) {
    // The read end is open before the run starts, which does not wait for a reader; the thread
    // reads until the copy's writer has come and gone (no hang-up is reported before one came).
    // The folder goes at the first piece read: the copy is larger than the pipe holds, so its
    // writer waits for the rest to be read and cannot reach the folder before it is gone.
    const int fd = ::open(copy.c_str(), O_RDONLY | O_NONBLOCK);
    return std::thread([fd, folder] {
        char buf[65536];
        pollfd p{fd, POLLIN, 0};
        bool taken = false;
        const auto take = [&] {
            taken = true;
            if (::geteuid() == 0) {
                fs::remove_all(folder);
                ::close(::open(folder.c_str(), O_WRONLY | O_CREAT, 0644));
            } else {
                ::chmod(folder.c_str(), 0555);
            }
        };
        while (fd >= 0 && ::poll(&p, 1, -1) >= 0) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0 && !taken) take();
            if (n == 0 || (n < 0 && errno != EAGAIN)) break;
        }
        if (!taken) take();
        if (fd >= 0) ::close(fd);
    });
}

TEST(FailedOutputs, ARunWhoseLaterOutputFailsLeavesNoNewOutput) {
    VLM_NEEDS_CORPUS();
    TempDir dir;
    const std::string src = corpus(THESIS);
    struct Case {
        const char* name;
        bool report_fails;  // else the workbook
        bool fifo;          // a fifo nobody reads, else a folder taken away during the run
    };
    const Case cases[] = {
        {"report to a fifo nobody reads", true, true},
        {"workbook to a fifo nobody reads", false, true},
        {"workbook in a folder taken away while the copy is sent", false, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out_dir = dir.file("out" + std::to_string(n)), late_dir = dir.file("late" + std::to_string(n));
        ++n;
        fs::create_directories(out_dir);
        fs::create_directories(late_dir);
        const std::string copy = out_dir + "/修正.docx";
        const std::string report = (c.report_fails ? late_dir : out_dir) + "/明细.docx";
        const std::string book = (c.report_fails ? out_dir : late_dir) + "/明细.xlsx";
        const std::string failing = c.report_fails ? report : book;
        std::thread taker;
        if (c.fifo) {
            ASSERT_EQ(::mkfifo(failing.c_str(), 0600), 0);
        } else {
            ASSERT_EQ(::mkfifo(copy.c_str(), 0600), 0);
            taker = take_folder_after(copy, late_dir);
        }
        const RunResult r = run_bin("headings-fix", {src, copy, "--report", report, "--xlsx", book});
        if (taker.joinable()) taker.join();
        if (fs::is_directory(late_dir)) ::chmod(late_dir.c_str(), 0755);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        // (A folder replaced by a file fails where the writer makes the folders it needs.)
        EXPECT_TRUE(r.err.starts_with("无法写入文件：" + failing + "（") ||
                    (!c.fifo && r.err.starts_with("无法创建文件夹：" + late_dir + "（")))
            << r.err.substr(0, 600);
        // What was written before the failure is named: taken back where it is a file, and a copy
        // already sent into a fifo said to be out of reach.
        std::string said;
        if (c.fifo) {
            said = "；本次已写好的 " + copy + (c.report_fails ? "" : "、" + report) + " 已删除";
        } else {
            said = "；本次已写好的 " + report + " 已删除；已送出的 " + copy + " 无法收回";
        }
        EXPECT_TRUE(r.err.ends_with(said + "\n")) << r.err;
        // Nothing new stays, no temporary file either: only the fifos that were there before.
        for (const std::string& d : {out_dir, late_dir}) {
            if (!fs::is_directory(d)) continue;
            for (const auto& e : fs::directory_iterator(d))
                EXPECT_TRUE(fs::is_fifo(e.path())) << e.path();
        }
    }
}

}  // namespace damaged_parts_test
}  // namespace vlm::test
