/*
 * Gives tests real files and programs to work on: temporary folders, small .docx packages built
 * from XML strings, a folder of real documents, and child processes. make_docx puts the builders'
 * output together, fills in the linking parts the caller left out and hands the list to
 * write_package. The corpus functions share one folder path, fixed at first use, and a count of
 * skips that CorpusNotice prints after the tests. run_bin catches a program's output in files of a
 * TempDir and returns it with the exit status.
 */
#include "tests/support/fixture.hpp"

#include "vlm_app/platform/fileio.hpp"
#include "vlm_app/platform/zip.hpp"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that children
// inherit the environment of the test.
extern char** environ;

namespace vlm::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "vlmtest_XXXXXX").string();
    // mkdtemp writes the unique name over the six X characters, so it needs a writable copy that
    // ends in a null byte.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code form does not throw on a failed removal; an exception leaving a destructor
    // would end the program.
    fs::remove_all(path_, ec);
}

const char* const W_NS_DECL = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

// body_xml goes in as it is, so it must be finished, escaped markup. The prefixes w and r are
// declared here; a body that uses others has to bring their declarations in extra_ns.
std::string document_xml(const std::string& body_xml, const std::string& extra_ns) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document ") + W_NS_DECL +
           " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"" +
           (extra_ns.empty() ? "" : " " + extra_ns) + "><w:body>" + body_xml + "</w:body></w:document>";
}

// Each entry of extra_overrides is a complete Override element. The main document needs one
// because its extension alone would make it plain application/xml.
std::string content_types_xml(const std::vector<std::string>& extra_overrides) {
    std::string s =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>";
    for (const auto& o : extra_overrides) s += o;
    return s + "</Types>";
}

std::string package_rels_xml() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           "<Relationship Id=\"rId1\" "
           "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
           "Target=\"word/document.xml\"/></Relationships>";
}

std::string document_rels_xml(const std::string& extra) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
           extra + "</Relationships>";
}

std::string write_package(const std::string& path, const Parts& parts) {
    vlm::zip::write_new(path, parts);
    return path;
}

// Builds a package around body_xml. The content types and both relationship parts are generated
// unless extra brings its own, which then stands unchanged. word/document.xml is added in any
// case, so extra must not contain it.
std::string make_docx(const std::string& path, const std::string& body_xml, const Parts& extra) {
    Parts parts;
    std::vector<std::string> overrides;
    bool has_ct = false, has_doc_rels = false, has_rels = false;
    for (const auto& [k, v] : extra) {
        if (k == "[Content_Types].xml") has_ct = true;
        if (k == "_rels/.rels") has_rels = true;
        if (k == "word/_rels/document.xml.rels") has_doc_rels = true;
        if (k == "word/styles.xml")
            overrides.push_back("<Override PartName=\"/word/styles.xml\" ContentType=\"application/"
                                "vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>");
        if (k == "word/comments.xml")
            overrides.push_back("<Override PartName=\"/word/comments.xml\" ContentType=\"application/"
                                "vnd.openxmlformats-officedocument.wordprocessingml.comments+xml\"/>");
    }
    if (!has_ct) parts.emplace_back("[Content_Types].xml", content_types_xml(overrides));
    if (!has_rels) parts.emplace_back("_rels/.rels", package_rels_xml());
    parts.emplace_back("word/document.xml", document_xml(body_xml));
    // Ids are numbered in the order of extra: comments before styles gives rId1 to comments and
    // rId2 to styles. With no known part the list is written empty.
    if (!has_doc_rels) {
        std::string rels;
        int id = 1;
        for (const auto& [k, v] : extra) {
            if (k == "word/styles.xml")
                rels += "<Relationship Id=\"rId" + std::to_string(id++) +
                        "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
                        "Target=\"styles.xml\"/>";
            if (k == "word/comments.xml")
                rels += "<Relationship Id=\"rId" + std::to_string(id++) +
                        "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments\" "
                        "Target=\"comments.xml\"/>";
            if (k == "word/theme/theme1.xml")
                rels += "<Relationship Id=\"rId" + std::to_string(id++) +
                        "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme\" "
                        "Target=\"theme/theme1.xml\"/>";
        }
        parts.emplace_back("word/_rels/document.xml.rels", document_rels_xml(rels));
    }
    for (const auto& kv : extra) parts.push_back(kv);
    return write_package(path, parts);
}

// An empty East Asian typeface is a useful input: the theme then names fonts just by script, with
// 黑体 for Hans in the major font and 宋体 in the minor one.
std::string theme_xml(const std::string& major_ea, const std::string& minor_ea) {
    auto font = [](const char* which, const char* latin, const std::string& ea, const char* hans) {
        return std::string("<a:") + which + "><a:latin typeface=\"" + latin + "\"/><a:ea typeface=\"" + ea +
               "\"/><a:cs typeface=\"\"/><a:font script=\"Jpan\" typeface=\"ＭＳ 明朝\"/><a:font script=\"Hans\" "
               "typeface=\"" + hans + "\"/></a:" + which + ">";
    };
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" name=\"Office\">"
           "<a:themeElements><a:fontScheme name=\"Office\">" +
           font("majorFont", "Cambria", major_ea, "黑体") + font("minorFont", "Calibri", minor_ea, "宋体") +
           "</a:fontScheme></a:themeElements></a:theme>";
}

// The properties element is left out when there is nothing to put in it. The style goes in front
// of ppr_extra because the schema wants it first. The text is not escaped, so an ampersand has to
// arrive as an entity.
std::string styled_para(const std::string& text, const std::string& style, const std::string& ppr_extra) {
    std::string ppr;
    if (!style.empty() || !ppr_extra.empty())
        ppr = "<w:pPr>" + (style.empty() ? "" : "<w:pStyle w:val=\"" + style + "\"/>") + ppr_extra + "</w:pPr>";
    return "<w:p>" + ppr + "<w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
}

const std::string& corpus_dir() {
    // A static local is set once, so changing the variable later in the same process has no
    // effect. An unset or empty variable gives the path compiled in.
    static const std::string dir = [] {
        const char* env = std::getenv("VLM_CORPUS_DIR");
        return std::string(env && *env ? env : VLM_CORPUS_DIR);
    }();
    return dir;
}

// With the error_code a folder that cannot be examined counts as absent and does not throw.
bool corpus_present() {
    std::error_code ec;
    return fs::is_directory(corpus_dir(), ec);
}

// Unset, empty and "0" all mean no; other values mean yes.
bool corpus_required() {
    const char* env = std::getenv("VLM_REQUIRE_CORPUS");
    return env && *env && std::string_view(env) != "0";
}

namespace {

// Raised in corpus_skip_reason and read once in TearDown, after the tests of the program have run.
int corpus_skips = 0;

// One line per test program that names what was not run and why, so a short run on a lone clone
// does not pass for a whole one.
class CorpusNotice : public ::testing::Environment {
public:
    void TearDown() override {
        if (corpus_skips > 0)
            std::printf("未找到真实文档目录 %s（可用 VLM_CORPUS_DIR 指定）：跳过 %d 项真实文档测试\n",
                        corpus_dir().c_str(), corpus_skips);
    }
};

// The initialiser registers the object before main starts, as GoogleTest needs it before the tests
// run. GoogleTest owns it from then on, so it must not be deleted here.
[[maybe_unused]] ::testing::Environment* const corpus_notice = ::testing::AddGlobalTestEnvironment(new CorpusNotice);

}  // namespace

// Has a side effect beside its text: each call counts as one skipped test, so call it once per
// skip.
std::string corpus_skip_reason() {
    ++corpus_skips;
    // ctest runs each test in a process of its own; test.sh sums these lines per test program.
    if (const char* log = std::getenv("VLM_SKIP_LOG"); log && *log) {
        std::error_code ec;
        // The link in /proc gives the running program's name without needing argv. If it cannot be
        // read the name is empty and the line says "?".
        const std::string program = fs::read_symlink("/proc/self/exe", ec).filename().string();
        const std::string line = (program.empty() ? "?" : program) + "\n";
        const int fd = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        // A log that cannot be opened is passed over, since the test is being skipped in any case.
        if (fd >= 0) {
            [[maybe_unused]] const ssize_t n = ::write(fd, line.data(), line.size());  // one write: whole under O_APPEND
            ::close(fd);
        }
    }
    return "未找到真实文档目录 " + corpus_dir() + "（可用 VLM_CORPUS_DIR 指定）：跳过真实文档测试";
}

// A missing folder and a missing file get different messages. ADD_FAILURE does not stop the test,
// so the path is returned even then.
std::string corpus(const std::string& name) {
    std::string p = corpus_dir() + "/" + name;
    if (!corpus_present())
        ADD_FAILURE() << "the real documents are missing (" << corpus_dir()
                      << "): a test that reads them begins with VLM_NEEDS_CORPUS()";
    else if (!fs::exists(p))
        ADD_FAILURE() << "corpus file missing: " << p;
    return p;
}

std::vector<std::string> corpus_files() {
    std::vector<std::string> out;
    std::error_code ec;
    // If the folder cannot be opened the iterator equals the end, the loop does not run and the
    // empty list is reported below.
    for (const auto& e : fs::directory_iterator(corpus_dir(), ec)) {
        std::string n = e.path().filename().string();
        if (n.size() > 5 && (n.ends_with(".docx") || n.ends_with(".doc"))) out.push_back(e.path().string());
    }
    // Directory order is unspecified; sorting gives each run the same sequence.
    std::sort(out.begin(), out.end());
    if (out.empty())
        ADD_FAILURE() << "corpus folder missing or empty: " << corpus_dir()
                      << " (a test that reads it begins with VLM_NEEDS_CORPUS())";
    return out;
}

std::string bin_path(const std::string& program) {
    const char* env = std::getenv("VLM_BIN_DIR");
    return std::string(env ? env : VLM_BIN_DIR) + "/" + program;
}

namespace {
// A file that cannot be opened reads as empty, so callers cannot tell it from an empty file.
std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
}  // namespace

std::string read_file(const std::string& path) { return slurp(path); }

RunResult run_bin(const std::string& program, const std::vector<std::string>& args, const std::string& cwd) {
    TempDir tmp;
    std::string outp = tmp.file("out"), errp = tmp.file("err");
    // posix_spawn does not search PATH. A bare name is therefore taken from the program folder,
    // while a name with a slash is used as given.
    std::string exe = program.find('/') == std::string::npos ? bin_path(program) : program;
    std::vector<std::string> argv_s{exe};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers reach into the strings of argv_s, which must not change or go away before the
    // spawn. The null behind them marks the end of the list.
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Input from /dev/null gives a program that reads it an end of file at once. Output goes to
    // files and not pipes, so a child with much to say cannot block on a full pipe while the
    // parent waits.
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, outp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, errp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    pid_t pid = 0;
    RunResult r;
    if (posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&fa);
        // Nothing was started, so there is nothing to wait for; the reason goes where the
        // program's own error text would be.
        r.err = "cannot start " + exe;
        return r;
    }
    posix_spawn_file_actions_destroy(&fa);
    int st = 0;
    waitpid(pid, &st, 0);
    // A signal is reported as a shell does: a child killed by signal 9 gives 137. The files are
    // read after the wait, when the child has finished writing, and before tmp removes them.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    r.out = slurp(outp);
    r.err = slurp(errp);
    return r;
}

bool have_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::stringstream ss(path);
    std::string dir;
    // Takes the entries of PATH in turn and stops at the first with an executable of that name;
    // empty entries are passed over.
    while (std::getline(ss, dir, ':'))
        if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    return false;
}

}  // namespace vlm::test
