// Input normalisation: which files are converted, the converter's search, its exact argument
// vector, the error texts, the time limit, conversion folders and their clean-up, and the real
// legacy documents of the corpus converted by LibreOffice and then checked.
#include "tests/engine/helpers.hpp"
#include "tests/support/office.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/text.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

using namespace vlm;
using namespace vlm::engine;
using vlm::test::engine::ole2_bytes;
using vlm::test::engine::ScopedTmpdir;
using vlm::test::engine::write_bytes;
using vlm::test::engine::write_script;

namespace {

// The whole text for the case where no converter is found. It is compared in full, so wording and
// line breaks must change in both places together.
const std::string GUIDANCE =
    "检测到旧格式文件（.doc / .wps），自动转换未成功。\n"
    "已尝试：LibreOffice（未安装）、本机 Word/WPS（转换结果异常，产物不是合法 .docx）。\n"
    "解决办法（任选其一）：\n"
    "① 安装免费的 LibreOffice（推荐，装好后本软件会自动转换）；\n"
    "② 用 Word 或 WPS 打开该文件，手动执行「另存为 → Word 文档(.docx)」后再用本软件处理。";

// When nothing is thrown the fixed text comes back, so a comparison with an expected message fails
// readably. Only std::exception and its descendants are caught.
std::string error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

// The pieces are copied into strings of their own, since contents ends with the function.
std::vector<std::string> read_lines(const std::string& path) {
    const std::string contents = vlm::test::read_file(path);
    std::vector<std::string> out;
    for (auto v : text::splitlines(contents)) out.emplace_back(v);
    return out;
}

// True once the process is gone (a zombie counts as gone: it no longer runs).
bool gone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return true;
    std::string line;
    std::getline(stat, line);
    // The command name stands in parentheses and may itself hold spaces or a closing one, so the
    // last is searched for. The state letter comes two places later: in "123 (sleep) Z" the
    // parenthesis is at 10 and the Z at 12.
    auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

bool becomes_gone(pid_t pid) {
    // Waits up to 200 times 50 ms, ten seconds in all, and stops as soon as the process is gone. A
    // killed process may need a moment to disappear.
    for (int i = 0; i < 200 && !gone(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return gone(pid);
}

class Normalize : public testing::Test {
protected:
    // Runs before the members are destroyed, so the recorded folders are removed while the
    // temporary folder still exists, and none stays on record for the next test.
    void TearDown() override { cleanup_conv_dirs(); }

    // A converter that records its arguments, one a line, and writes a .docx where told.
    std::string recording_converter() {
        // The argument file is overwritten by each run, so it holds the latest call only. The
        // script finds its target by remembering the previous argument: the one after --outdir is
        // the folder. Two bytes are enough as a result, so tests using this must not open the
        // document.
        const std::string args = tmp.file("args.txt");
        return write_script(bin.file("soffice"),
                            "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + args + "'\n"
                            "out=''; prev=''\n"
                            "for a in \"$@\"; do [ \"$prev\" = --outdir ] && out=$a; prev=$a; done\n"
                            "printf 'PK' > \"$out/converted.docx\"\n");
    }
    std::string args_file() const { return tmp.file("args.txt"); }

    // The converter is handed in rather than searched for, so the outcome does not depend on what
    // the machine has installed. nullopt stands for a search that found nothing.
    NormalizedInput normalize_with(const std::string& path, std::optional<std::string> converter) {
        return _normalize_input(path, [converter] { return converter; });
    }

    // tmp receives the conversion folders, work the input files and bin the scripts. Members are
    // destroyed in reverse order, so TMPDIR is restored last.
    ScopedTmpdir tmp;
    vlm::test::TempDir work;
    vlm::test::TempDir bin;
};

}  // namespace

TEST_F(Normalize, FilesThatAreNotLegacyAreReturnedUnchangedWithoutConverting) {
    struct Case {
        std::string name, bytes;
    };
    // A name that is only ".docx" has no extension, so its content is looked at, and here that
    // holds no signature. README is empty and short.bin has three of the eight signature bytes, so
    // the comparison must cope with files that end early.
    const std::vector<Case> cases = {
        {"Thesis.DOCX", "PK\x03\x04 a package"},
        {"legacy-inside.docx", ole2_bytes()},  // the name decides, whatever the file holds
        {"notes.txt", "plain text, long enough"},
        {"scan.pdf", "%PDF-1.7 ..."},
        {"short.bin", "\xD0\xCF\x11"},  // shorter than the signature
        {".docx", "PK\x03\x04 no extension, no signature"},
        {"README", ""},
    };
    for (const auto& c : cases) {
        const std::string path = work.file(c.name);
        write_bytes(path, c.bytes);
        // A converter that would fail loudly if it were called.
        const NormalizedInput n = normalize_with(path, "/nonexistent/soffice");
        EXPECT_EQ(n.path, path) << c.name;
        EXPECT_FALSE(n.note.has_value()) << c.name;
    }
    // Not even an empty conversion folder was made.
    EXPECT_TRUE(tmp.conv_dirs().empty());
}

TEST_F(Normalize, LegacyNamesAndTheSignatureAreConverted) {
    const std::string converter = recording_converter();
    struct Case {
        std::string name, bytes;
    };
    const std::vector<Case> cases = {
        {"论文.doc", ole2_bytes()},
        {"OLD.WPS", ole2_bytes()},
        {"package-named.doc", "PK\x03\x04 the extension decides before any look at the content"},
        {"paper.dat", ole2_bytes()},
        {".docx", ole2_bytes()},  // no extension, so the signature test decides
    };
    for (const auto& c : cases) {
        const std::string path = work.file(c.name);
        write_bytes(path, c.bytes);
        const NormalizedInput n = normalize_with(path, converter);
        EXPECT_EQ(n.note, CONVERTED_NOTE) << c.name;
        // The script's file name has nothing to do with the input's, so the result must be found
        // by looking into the output folder, not by working out a name.
        EXPECT_EQ(n.path.substr(n.path.rfind('/') + 1), "converted.docx") << c.name;
        // The file holds this case's call only, as the script overwrites it, and the input comes
        // last.
        EXPECT_EQ(read_lines(args_file()).back(), path) << c.name;
        EXPECT_EQ(vlm::test::read_file(path), c.bytes) << "input untouched: " << c.name;
    }
}

TEST_F(Normalize, TheConverterGetsOneArgumentPerItemAndNoShell) {
    const std::string converter = recording_converter();
    // A shell would split this name at the spaces and the semicolon and run both touch commands;
    // the checks below look for the files they would leave.
    const std::string path = work.file("a b; $(touch pwned) `touch pwned2`.doc");
    write_bytes(path, ole2_bytes());
    const NormalizedInput n = normalize_with(path, converter);
    const std::string dir = n.path.substr(0, n.path.rfind('/'));
    // The user profile lies inside the conversion folder, so each run has its own. LibreOffice
    // runs that share a profile get in each other's way, and conversions may run at the same time.
    EXPECT_EQ(read_lines(args_file()),
              (std::vector<std::string>{"-env:UserInstallation=file://" + dir + "/lo_profile", "--headless",
                                        "--convert-to", "docx", "--outdir", dir, path}));
    EXPECT_FALSE(std::filesystem::exists(work.file("pwned")));
    EXPECT_FALSE(std::filesystem::exists("pwned"));
    EXPECT_FALSE(std::filesystem::exists("pwned2"));
    // The folder is private to the user.
    EXPECT_EQ(std::filesystem::status(dir).permissions(), std::filesystem::perms::owner_all);
    // Only the start of the path is compared, since the end of the folder's name differs from run
    // to run.
    EXPECT_EQ(dir.substr(0, tmp.path().size() + 1 + CONV_DIR_PREFIX.size()), tmp.path() + "/" + CONV_DIR_PREFIX);

    // A relative name that begins with "-" is not taken for an option.
    const auto cwd = std::filesystem::current_path();
    // An absolute path begins with a slash, so the dash can come first only in a relative name,
    // and that needs the working folder moved.
    std::filesystem::current_path(work.path());
    write_bytes(work.file("-env:x.doc"), ole2_bytes());
    normalize_with("-env:x.doc", converter);
    std::filesystem::current_path(cwd);
    EXPECT_EQ(read_lines(args_file()).back(), "./-env:x.doc");
}

TEST_F(Normalize, ErrorTextsBeforeAnyConversion) {
    const std::string folder = work.path();
    // A folder exists but is not a file to convert, and gets the same text as a missing one.
    EXPECT_EQ(error_of([&] { normalize_with(folder, "/x"); }), "文件不存在：" + folder);
    // The message repeats the path as given, with its "./" left in.
    EXPECT_EQ(error_of([&] { normalize_with("missing dir/./论文.doc", "/x"); }), "文件不存在：missing dir/./论文.doc");
    const std::string dangling = work.file("dangling.doc");
    // The link itself exists and only its target does not, so the check has to follow links.
    ASSERT_EQ(::symlink("/nowhere/at/all", dangling.c_str()), 0);
    EXPECT_EQ(error_of([&] { normalize_with(dangling, "/x"); }), "文件不存在：" + dangling);

    const std::string wps = work.file("a.wps");
    write_bytes(wps, ole2_bytes());
    EXPECT_EQ(error_of([&] { normalize_with(wps, std::nullopt); }), GUIDANCE);
    // A missing converter is noticed before a conversion folder is made.
    EXPECT_TRUE(tmp.conv_dirs().empty());

    // No temporary folder to make the conversion folder in: the error, and nothing recorded.
    const std::string converter = recording_converter();
    // A plain file as TMPDIR makes creating a folder below it fail for any user, root included,
    // which removed write permission would not.
    const std::string not_a_folder = work.file("plain-file");
    write_bytes(not_a_folder, "");
    ::setenv("TMPDIR", not_a_folder.c_str(), 1);
    const std::string err = error_of([&] { normalize_with(wps, converter); });
    ::setenv("TMPDIR", tmp.path().c_str(), 1);
    EXPECT_TRUE(text::starts_with(err, "无法创建转换文件夹：")) << err;
    // The converter was not started either: the folder comes first.
    EXPECT_FALSE(std::filesystem::exists(args_file()));
}

TEST_F(Normalize, ConverterFailureTexts) {
    const std::string input = work.file("a.doc");
    write_bytes(input, ole2_bytes());
    const std::string long_detail = std::string(700, 'x');
    // The error text keeps 600 characters, not 600 bytes: each of these characters takes three
    // bytes in UTF-8, so 1800 bytes must come through uncut in the middle of none.
    std::string long_cjk;
    for (int i = 0; i < 700; ++i) long_cjk += "错";
    std::string cut_cjk;
    for (int i = 0; i < 600; ++i) cut_cjk += "错";
    struct Case {
        std::string script, expected;
    };
    // Standard error is used when anything was written to it, even blanks alone, which trim to an
    // empty detail; standard output counts only when standard error is empty. Trimming comes
    // before the cut: with three leading blanks counted, 597 x would remain instead of 600. Each
    // undecodable byte becomes one replacement character. A successful exit without a document has
    // a text of its own.
    const std::vector<Case> cases = {
        {"echo '  标准输出  '; echo '  出错了  ' >&2; exit 1\n", "LibreOffice 转换失败：出错了"},
        {"echo '只有标准输出'; exit 3\n", "LibreOffice 转换失败：只有标准输出"},
        {"exit 1\n", "LibreOffice 转换失败："},
        {"echo 'stdout detail'; printf '  \\n\\t' >&2; exit 1\n", "LibreOffice 转换失败："},
        {"printf '%s' '" + long_cjk + "' >&2; exit 1\n", "LibreOffice 转换失败：" + cut_cjk},
        {"printf '   %s' '" + long_detail + "' >&2; exit 1\n", "LibreOffice 转换失败：" + long_detail.substr(0, 600)},
        {"printf '\\377\\376 bad bytes' >&2; exit 1\n", "LibreOffice 转换失败：\xEF\xBF\xBD\xEF\xBF\xBD bad bytes"},
        {"exit 0\n", "LibreOffice 未生成 .docx 文件，请确认文件未损坏。"},
        {"kill -9 $$\n", "LibreOffice 转换失败："},
    };
    int i = 0;
    for (const auto& c : cases) {
        // A new file name for each script, so no case runs or rewrites an earlier one.
        const std::string script = write_script(bin.file("fake" + std::to_string(i++)), c.script);
        EXPECT_EQ(error_of([&] { _convert_doc_to_docx(input, script); }), c.expected) << c.script;
    }
    // Each failed conversion keeps its folder recorded until the clean-up.
    EXPECT_EQ(tmp.conv_dirs().size(), cases.size());
    cleanup_conv_dirs();
    EXPECT_TRUE(tmp.conv_dirs().empty());

    // Without execute permission the program cannot start, which is reported under another prefix
    // than a conversion that ran and failed.
    const std::string not_executable = bin.file("plain");
    write_bytes(not_executable, "#!/bin/sh\nexit 0\n");
    EXPECT_TRUE(text::starts_with(error_of([&] { _convert_doc_to_docx(input, not_executable); }),
                                  "调用 LibreOffice 失败：无法启动 " + not_executable + "："));
}

TEST_F(Normalize, AHangingConverterIsKilledAtTheLimitWithEverythingItStarted) {
    const std::string input = work.file("a.doc");
    write_bytes(input, ole2_bytes());
    const std::string pids = tmp.file("pids");
    // The script records the process it put in the background and then itself. The list is written
    // under another name and moved into place, so the test cannot read half of it. Both sleeps far
    // outlast the limit.
    const std::string script = write_script(bin.file("hang"),
                                            "/bin/sleep 300 &\n"
                                            "echo $! > '" + pids + ".tmp'; echo $$ >> '" + pids + ".tmp'\n"
                                            "mv '" + pids + ".tmp' '" + pids + "'\n"
                                            "/bin/sleep 300\n");
    // The last argument is the time limit in seconds, and the message has to name it along with
    // the converter.
    const std::string err = error_of([&] { _convert_doc_to_docx(input, script, 1); });
    EXPECT_TRUE(text::starts_with(err, "调用 LibreOffice 失败：")) << err;
    EXPECT_TRUE(text::contains(err, script) && text::contains(err, "1 秒")) << err;
    const auto lines = read_lines(pids);
    ASSERT_EQ(lines.size(), 2u);
    // The background sleep is a child of the script, so killing the script alone would leave it
    // running for minutes.
    for (const auto& l : lines) EXPECT_TRUE(becomes_gone(static_cast<pid_t>(std::stol(l)))) << "left running: " << l;
}

TEST_F(Normalize, TheConverterIsSearchedOnThePathThenInFixedPlaces) {
    vlm::test::TempDir a, b, c;
    const std::string fixed_missing = c.file("missing"), fixed_plain = c.file("soffice-not-executable");
    write_bytes(fixed_plain, "");
    write_script(b.file("libreoffice"), "exit 0\n");
    write_bytes(a.file("soffice"), "not executable");  // skipped on the search path
    const std::vector<std::string> fixed = {fixed_missing, fixed_plain};
    // The soffice in the first folder is passed over for lack of execute permission, so the search
    // goes on to libreoffice in the second.
    EXPECT_EQ(find_soffice(a.path() + ":" + b.path(), fixed), b.file("libreoffice"));
    write_script(b.file("soffice"), "exit 0\n");
    // With both names executable in one folder, soffice is preferred.
    EXPECT_EQ(find_soffice(a.path() + ":" + b.path(), fixed), b.file("soffice"));
    // Fixed places count without execute permission; an empty path entry is not the working folder.
    EXPECT_EQ(find_soffice(a.path(), fixed), fixed_plain);
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(b.path());
    // The leading and trailing colons make empty entries, which a shell would read as the working
    // folder. That is b here, where both programs lie, so finding nothing shows the entries are
    // ignored.
    EXPECT_EQ(find_soffice(":" + a.path() + ":", {fixed_missing}), std::nullopt);
    std::filesystem::current_path(cwd);
    EXPECT_EQ(find_soffice("", {}), std::nullopt);
}

TEST_F(Normalize, CleanUpRemovesOwnAndFinishedRunsButNotAnotherThreadsRunStillAtWork) {
    const std::string converter = recording_converter();
    const std::string input = work.file("a.doc");
    write_bytes(input, ole2_bytes());
    const std::string mine1 = normalize_with(input, converter).path;
    const std::string mine2 = normalize_with(input, converter).path;

    // One promise hands over the path once the conversion is done, the other keeps the thread
    // alive until the first clean-up has been checked. A thread that had already ended would count
    // as a finished run.
    std::promise<std::string> converted;
    std::promise<void> may_finish;
    std::thread other([&] {
        converted.set_value(normalize_with(input, converter).path);
        may_finish.get_future().wait();
    });
    const std::string theirs = converted.get_future().get();
    // Removes both folders of the calling thread; the other thread is still waiting, so its folder
    // has to stay.
    cleanup_conv_dirs();
    // EXPECT rather than ASSERT until the join: leaving the test with the thread still joinable
    // would end the whole program.
    EXPECT_FALSE(std::filesystem::exists(mine1));
    EXPECT_FALSE(std::filesystem::exists(mine2));
    EXPECT_TRUE(std::filesystem::exists(theirs)) << "another run's document was deleted while in use";

    may_finish.set_value();
    other.join();
    // After the join the other run is over, so a clean-up from this thread may take its folder.
    cleanup_conv_dirs();
    EXPECT_FALSE(std::filesystem::exists(theirs));
    EXPECT_TRUE(tmp.conv_dirs().empty());

    // A recorded folder removed meanwhile, and a second clean-up, are no errors.
    const std::string again = normalize_with(input, converter).path;
    std::filesystem::remove_all(std::filesystem::path(again).parent_path());
    cleanup_conv_dirs();
    cleanup_conv_dirs();
}

// A kept conversion is made once while the file stays as it is, and again once it changed in any
// of the ways an editor or a copy changes it; the run's clean-up leaves the copy, and a copy the
// cache let go of is removed with its last holder.
TEST_F(Normalize, AKeptConversionIsMadeOncePerStateOfTheFile) {
    // The script appends one line a run, so the number of lines is the number of conversions so
    // far.
    const std::string runs = tmp.file("runs.txt");
    const std::string converter = write_script(bin.file("soffice"),
                                               "echo run >> '" + runs + "'\n"
                                               "out=''; prev=''\n"
                                               "for a in \"$@\"; do [ \"$prev\" = --outdir ] && out=$a; prev=$a; done\n"
                                               "printf 'PK' > \"$out/converted.docx\"\n");
    auto conversions = [&] { return read_lines(runs).size(); };
    const std::string a = work.file("a.doc");
    // The cases run in order on one file, each starting from the state the last one left. again
    // tells whether the change must lead to a new conversion.
    struct Case {
        const char* change;
        std::function<void(const std::string& copy)> make;
        bool again;
    } cases[] = {
        {"none", [](const std::string&) {}, false},
        {"a run ends", [](const std::string&) { cleanup_conv_dirs(); }, false},
        {"rewritten at another size", [&](const std::string&) { write_bytes(a, ole2_bytes() + "more"); }, true},
        {"touched, same size",
         [&](const std::string&) {
             // The access time is left alone and only the modification time moves, so a comparison
             // by size would miss the change.
             const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
             ::utimensat(AT_FDCWD, a.c_str(), times, 0);
         },
         true},
        {"replaced by a copy with its times",
         [&](const std::string&) {
             struct stat st {};
             ::stat(a.c_str(), &st);
             // The copy is made while the old file still exists, so the two cannot share an inode
             // number. With size and times equal after the rename, what still differs is the
             // file's identity and its status-change time.
             std::filesystem::copy_file(a, a + ".new");
             std::filesystem::rename(a + ".new", a);
             const timespec times[2] = {st.st_atim, st.st_mtim};
             ::utimensat(AT_FDCWD, a.c_str(), times, 0);
         },
         true},
        {"its copy removed meanwhile", [](const std::string& copy) { std::filesystem::remove(copy); }, true},
    };
    write_bytes(a, ole2_bytes());
    KeptConversions kept([&](const std::string& p) { return normalize_with(p, converter); });
    std::shared_ptr<const NormalizedInput> held = kept.get(a);
    EXPECT_EQ(held->note, CONVERTED_NOTE);
    for (const Case& c : cases) {
        const std::size_t before = conversions();
        // A second holder keeps the old copy alive when held moves on to the new one.
        std::shared_ptr<const NormalizedInput> old = held;
        c.make(old->path);
        held = kept.get(a);
        EXPECT_EQ(conversions(), before + (c.again ? 1 : 0)) << c.change;
        // An unchanged file gives back the very same object, not an equal one.
        EXPECT_EQ(held != old, c.again) << c.change;
        EXPECT_TRUE(std::filesystem::exists(held->path)) << c.change;
        // The old copy's folder stays while it is held, and goes with its last holder.
        const std::string old_folder = std::filesystem::path(old->path).parent_path();
        EXPECT_TRUE(std::filesystem::exists(old_folder)) << c.change;
        // After a new conversion old was the last holder, so its folder goes here. Otherwise held
        // shares the object and the folder stays.
        old.reset();
        EXPECT_EQ(std::filesystem::exists(old_folder), !c.again) << c.change;
    }

    // A file that needs no conversion is handed back as it is, and nothing is kept for it.
    const std::string docx = work.file("b.docx");
    write_bytes(docx, "PK\x03\x04");
    EXPECT_EQ(kept.get(docx)->path, docx);
    // Let go of what is no longer chosen: the copy goes at once when nobody holds it.
    const std::string folder = std::filesystem::path(held->path).parent_path();
    // Dropped first, so that the cache is the only holder when keep_only runs; a copy still held
    // would outlive the call.
    held.reset();
    kept.keep_only({docx});
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_TRUE(tmp.conv_dirs().empty());
    const std::size_t before = conversions();
    held = kept.get(a);
    // The file did not change, but its copy was let go, so it is converted again.
    EXPECT_EQ(conversions(), before + 1);
    // The program's end removes a copy still kept.
    cleanup_all_conv_dirs();
    // The copy goes although held and the cache both still refer to it, unlike with the clean-up
    // at the end of a run.
    EXPECT_TRUE(tmp.conv_dirs().empty());
}

TEST_F(Normalize, CorpusLegacyDocumentsAreConvertedAtOnceAndChecked) {
    VLM_NEEDS_CORPUS();
    if (!vlm::test::have_office()) GTEST_SKIP() << "LibreOffice is not installed";
    const std::vector<std::string> inputs = {vlm::test::corpus("15-ynu-bachelor-thesis-kafka.doc"),
                                             vlm::test::corpus("24-dlnu-master-template-2023.doc")};
    // Both at once, as a step and the start-up re-extraction may convert.
    std::vector<std::future<NormalizedInput>> runs;
    // The async policy forces a thread for each conversion; by default a run could be put off
    // until get() and the two would follow one another. This uses the real converter search.
    for (const auto& in : inputs) runs.push_back(std::async(std::launch::async, [in] { return normalize_input(in); }));
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        NormalizedInput n;
        // get() throws again what the conversion threw, so a failure is reported here with the
        // name of its input.
        ASSERT_NO_THROW(n = runs[i].get()) << inputs[i];
        EXPECT_EQ(n.note, CONVERTED_NOTE);
        EXPECT_TRUE(text::ends_with(n.path, ".docx"));
        // No clean-up runs before TearDown, so the converted file is still there to check although
        // the thread that made it may have ended.
        const std::string report = run_check(n.path);
        EXPECT_TRUE(text::starts_with(report, "# 论文格式校验报告：")) << report.substr(0, 300);
        EXPECT_TRUE(text::contains(report, "## 一、问题清单（按严重度）"));
    }
}
