/*
 * Checks how a .docx package is read, changed and written back, and how font names are compared.
 * The usual path is load, which opens the archive and parses the main part, then a
 * PartReplacements holding new text or a tree, then write_docx_files, which copies the other
 * entries from the source. Results are read back with zip::Archive or load, and in places by
 * Python or an office program, so that a mistake shared by the reader and the writer still shows.
 * Tests that start with VLM_NEEDS_CORPUS work on real documents, the others build small packages
 * in a temporary folder.
 */
#include "tests/support/fixture.hpp"
#include "tests/support/office.hpp"
#include "vlm_app/core/docxutils/docxutils.hpp"
#include "vlm_app/platform/cpus.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/regex.hpp"
#include "vlm_app/platform/text.hpp"
#include "vlm_app/platform/xml.hpp"
#include "vlm_app/platform/zip.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace vlm;
using namespace vlm::docxutils;
namespace fs = std::filesystem;

namespace {

// Lists a package with Python's zipfile, a reader independent of ours:
// one line per entry "name|date_time|compress_type|crc".
std::string list_with_python(const std::string& path) {
    // z.read unpacks each entry and checks it against its CRC, so a damaged entry ends the script
    // with an error status. Each line closes with the unpacked length.
    static const char* script =
        "import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1]) as z:\n"
        "    for i in z.infolist():\n"
        "        data = z.read(i.filename)\n"
        "        print('%s|%s|%d|%08x|%d' % (i.filename, i.date_time, i.compress_type, i.CRC, len(data)))\n";
    // The status is checked with EXPECT because ASSERT cannot be used in a function that returns a
    // value. After a failure the output may be empty, and two empty listings are equal, so callers
    // also check that a listing has content.
    auto r = test::run_bin("/usr/bin/python3", {"-c", script, path});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

// The stored (compressed) bytes of every entry but `skip`, hashed, one line per entry, as Python
// reads them from the local headers.
std::string stored_bytes_with_python(const std::string& path, const std::string& skip) {
    // A local header has 30 fixed bytes, with the lengths of the name and the extra field at
    // offsets 26 and 28. The data follows both: for "word/document.xml", 17 bytes long, and no
    // extra field it begins 30 + 17 = 47 bytes after the header starts. The lengths are read here
    // because the extra field of the central directory can have another length.
    static const char* script =
        "import sys, zipfile, struct, hashlib\n"
        "with zipfile.ZipFile(sys.argv[1]) as z:\n"
        "    for i in z.infolist():\n"
        "        if i.filename == sys.argv[2]: continue\n"
        "        z.fp.seek(i.header_offset)\n"
        "        h = z.fp.read(30)\n"
        "        n, e = struct.unpack('<HH', h[26:30])\n"
        "        z.fp.seek(i.header_offset + 30 + n + e)\n"
        "        raw = z.fp.read(i.compress_size)\n"
        "        print(i.filename, i.compress_type, hashlib.sha1(raw).hexdigest())\n";
    auto r = test::run_bin("/usr/bin/python3", {"-c", script, path, skip});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

// Replaces whatever the file held. The stream is a temporary, so it is flushed and closed by the
// end of the statement and the file can be opened right after the call.
void write_bytes(const std::string& p, const std::string& b) {
    std::ofstream(p, std::ios::binary) << b;
}

}  // namespace

// With nothing to replace, the copy must match in entry order, names, times, compression methods,
// checksums and lengths.
TEST(PackageWrite, EmptyMapCopiesEveryEntryAsItWas) {
    VLM_NEEDS_CORPUS();
    test::TempDir tmp;
    for (const char* name : {"29-xupt-bachelor-template.docx", "18-szu-thesis-reviewed-12comments.docx"}) {
        std::string src = test::corpus(name);
        std::string dst = tmp.file(std::string("copy-") + name);
        write_docx_files(src, dst, {});
        std::string a = list_with_python(src), b = list_with_python(dst);
        // Guards the comparison below, which would also hold for two listings that both came out
        // empty.
        EXPECT_FALSE(a.empty());
        EXPECT_EQ(a, b) << name;
    }
}

TEST(PackageWrite, NewKeysFollowInOrderAndStoredEntriesStayStored) {
    test::TempDir tmp;
    std::string src = tmp.file("src.docx");
    // A source with a stored entry, made by Python so the layout is not our own writer's.
    auto r = test::run_bin("/usr/bin/python3",
                           {"-c",
                            "import sys, zipfile\n"
                            "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                            "    z.writestr(zipfile.ZipInfo('word/document.xml', (2020,5,6,7,8,10)), '<a/>', zipfile.ZIP_DEFLATED)\n"
                            "    z.writestr(zipfile.ZipInfo('word/media/image1.png', (2019,1,2,3,4,6)), 'PNGDATA'*50, zipfile.ZIP_STORED)\n",
                            src});
    ASSERT_EQ(r.status, 0) << r.err;
    // Names are compared with their case: "Word/document.xml" is a new entry beside
    // "word/document.xml", not a replacement for it. Source entries keep their places, and new
    // names follow in the order they were first set, so comments.xml comes before
    // "Word/document.xml" although its text is set last.
    PartReplacements m;
    m.set("word/comments.xml", "<c/>");
    m.set("Word/document.xml", "<upper/>");
    m.set("word/document.xml", "<b>中文</b>");
    m.set("word/comments.xml", "<c2/>");  // set again: keeps its first place
    std::string dst = tmp.file("dst.docx");
    write_docx_files(src, dst, m);
    std::string listing = list_with_python(dst);
    // The trailing newline is stripped first so that it does not yield an empty fifth line.
    auto lines = text::split(text::rstrip(listing), "\n");
    ASSERT_EQ(lines.size(), 4u) << listing;
    // A replaced part keeps its place and its time from the source. 8 is deflate and 0 is stored.
    // The seconds in the fixture are even because ZIP times count in steps of two.
    EXPECT_TRUE(text::starts_with(lines[0], "word/document.xml|(2020, 5, 6, 7, 8, 10)|8|")) << lines[0];
    EXPECT_TRUE(text::starts_with(lines[1], "word/media/image1.png|(2019, 1, 2, 3, 4, 6)|0|")) << lines[1];
    EXPECT_TRUE(text::starts_with(lines[2], "word/comments.xml|")) << lines[2];
    EXPECT_TRUE(text::contains(lines[2], "|8|"));
    EXPECT_TRUE(text::starts_with(lines[3], "Word/document.xml|")) << lines[3];
    zip::Archive z(dst);
    EXPECT_EQ(z.read("word/document.xml"), "<b>中文</b>");
    EXPECT_EQ(z.read("word/comments.xml"), "<c2/>");
    // "PNGDATA" is 7 bytes, written 50 times.
    EXPECT_EQ(z.read("word/media/image1.png")->size(), 350u);
}

// The refusal has to come before the target is opened for writing, since opening it would already
// damage the source.
TEST(PackageWrite, RefusesTheSourceInEverySpelling) {
    test::TempDir tmp;
    std::string src = test::make_docx(tmp.file("a.docx"), "<w:p/>");
    std::string before = test::read_file(src);
    fs::create_symlink(src, tmp.file("link.docx"));
    ::link(src.c_str(), tmp.file("hard.docx").c_str());
    PartReplacements m;
    m.set("word/document.xml", "<x/>");
    // The third spelling leaves the folder and comes back in by its name. The last is a hard link,
    // whose resolved path differs from the source's, so comparing resolved paths would miss it;
    // only the identity of the file itself gives it away.
    for (const std::string& dst : {src, tmp.path() + "/./a.docx", tmp.path() + "/../" +
                                   fs::path(tmp.path()).filename().string() + "/a.docx",
                                   tmp.file("link.docx"), tmp.file("hard.docx")}) {
        EXPECT_THROW(write_docx_files(src, dst, m), Error) << dst;
    }
    // Five refused writes must leave the source byte for byte as it was.
    EXPECT_EQ(test::read_file(src), before);
}

TEST(PackageWrite, AFailedCopyLeavesNoHalfWrittenTarget) {
    test::TempDir tmp;
    std::string src = test::make_docx(tmp.file("a.docx"), "<w:p><w:r><w:t>" + std::string(5000, 'x') +
                                                              "</w:t></w:r></w:p>");
    std::string bytes = test::read_file(src);
    // Corrupt the checksum of the main part in both headers.
    std::size_t at = 0;
    // Visits each place where the name occurs and walks back to the header it belongs to. The name
    // starts 30 bytes into a local header and 46 bytes into a central one, so looking back less
    // than 60 bytes reaches either signature.
    while ((at = bytes.find("word/document.xml", at)) != std::string::npos) {
        for (std::size_t back = at; back-- > 0 && at - back < 60;) {
            if (bytes.compare(back, 4, "PK\x03\x04") == 0) {
                // The checksum is at offset 14 in a local header.
                bytes[back + 14] ^= 0x33;
                break;
            }
            if (bytes.compare(back, 4, "PK\x01\x02") == 0) {
                // In a central directory header the checksum is two bytes further on, at offset
                // 16.
                bytes[back + 16] ^= 0x33;
                break;
            }
        }
        // Steps past this match; otherwise the next search would find the same one for ever.
        at += 1;
    }
    write_bytes(src, bytes);
    std::string dst = tmp.file("out.docx");
    // Gives the target earlier content, so the test can tell an untouched file from one that was
    // emptied or partly written.
    write_bytes(dst, "previous");
    // The map is empty, so the damaged part is only being copied, and its checksum has to be
    // verified all the same.
    EXPECT_THROW(write_docx_files(src, dst, {}), Error);
    EXPECT_EQ(test::read_file(dst), "previous");
    // Nothing but the source and the old target may remain, so a temporary file used for the write
    // has to be removed when it fails.
    for (const auto& e : fs::directory_iterator(tmp.path()))
        EXPECT_TRUE(e.path().filename() == "a.docx" || e.path().filename() == "out.docx") << e.path();
    // A missing target folder is an error; it is not created.
    EXPECT_THROW(write_docx_files(src, tmp.file("missing-folder/x.docx"), {}), Error);
}

TEST(PackageWrite, WorkBesideTheCopyReadsThePackageOnceAndIsDoneWithTheWrite) {
    test::TempDir tmp;
    const std::string styles = "<w:styles xmlns:w=\"" + W + "\"><w:style w:styleId=\"a\"/></w:styles>";
    const std::string src = test::make_docx(tmp.file("a.docx"), "<w:p><w:r><w:t>正文</w:t></w:r></w:p>",
                                            {{"word/styles.xml", styles}});
    LoadedPackage pkg = load(src);
    PartReplacements m;
    // Hands over the tree and not its text. It is turned into text during the write, so work
    // running beside the write may read the package but must not change this tree.
    m.set_tree("word/document.xml", *pkg.root);
    // A plain int is enough although the work may run on another thread: it is read only after
    // write_docx_files has returned, and by then the work is over.
    int runs = 0;
    std::string seen;
    // A part read for the first time beside the write comes from the archive the write copies.
    write_docx_files(pkg, tmp.file("out.docx"), m, [&] {
        ++runs;
        if (const xml::Element* st = pkg.part("word/styles.xml")) seen = xml::serialize(*st);
    });
    EXPECT_EQ(runs, 1);
    // What the work saw is a parsed part, so it is compared with the same text parsed and
    // serialized again. The copy in the package was never parsed and must equal the original
    // string itself.
    EXPECT_EQ(seen, xml::serialize(*xml::parse(styles)));
    EXPECT_EQ(zip::Archive(tmp.file("out.docx")).read("word/styles.xml"), styles);
    // A source refused before the write runs none of it; a write that fails ends it first.
    EXPECT_THROW(write_docx_files(pkg, src, m, [&] { ++runs; }), Error);
    EXPECT_EQ(runs, 1);
    std::atomic<bool> finished{false};
    EXPECT_THROW(write_docx_files(pkg, tmp.file("missing-folder/x.docx"), m,
                                  [&] {
                                      // The pause makes the work outlast the failing write, so
                                      // finished can be true afterwards only if the call waited
                                      // for it before throwing. Returning earlier would leave the
                                      // work using locals that are gone.
                                      std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                      finished = true;
                                  }),
                 Error);
    // With a single usable processor the test makes no claim about whether the work ran before the
    // failure.
    if (usable_cpus() > 1) {
        EXPECT_TRUE(finished);
    }
}

TEST(PartText, KeepsTheSourcePrefixesAndWritesUtf8) {
    VLM_NEEDS_CORPUS();
    std::string src = test::corpus("21-fudan-bachelor-thesis-2023.docx");
    auto pkg = load(src);
    std::string out = to_doc_xml(*pkg.root);
    const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document ";
    // Compares the declaration and the start of the root tag as one string, so the line break
    // between them is checked too.
    EXPECT_EQ(out.substr(0, decl.size()), decl);
    EXPECT_TRUE(text::ends_with(out, "</w:document>"));
    for (const auto& d : pkg.root->nsdecls()) {
        // A default namespace has no prefix and is written as plain xmlns.
        std::string attr = (d.prefix.empty() ? "xmlns" : "xmlns:" + d.prefix) + "=\"" + d.uri + "\"";
        EXPECT_NE(out.find(attr), std::string::npos) << attr;
    }
    // mc:Ignorable lists prefixes inside its value, where no element or attribute name shows that
    // they are in use. That is why every declaration of the root has to survive, even one that
    // looks unused.
    EXPECT_NE(out.find("mc:Ignorable=\""), std::string::npos);
    EXPECT_NE(out.find(" w14:paraId=\""), std::string::npos);
    EXPECT_NE(out.find(" r:id=\""), std::string::npos);
    // Chinese text is written as characters, not as character references.
    static const re::Regex charref("&#(x|[0-9]{3,})");
    // The pattern takes any hexadecimal reference and decimal ones of three digits or more. Short
    // ones such as &#10; are let through, since whitespace in an attribute needs them to survive
    // reading.
    EXPECT_FALSE(charref.found(out));
    EXPECT_NE(out.find("论文"), std::string::npos);
    // Reading the written text again gives the same text.
    EXPECT_EQ(to_doc_xml(*xml::parse(out.substr(out.find('\n') + 1))), out);
}

// A tree built in code was never parsed, so it brings no declarations from a source; the writer
// has to declare w itself or the part would not parse.
TEST(PartText, ABuiltPartDeclaresW) {
    xml::Element root(WR + "comments");
    root.append(WR + "comment")->set(WR + "id", "0");
    EXPECT_EQ(to_doc_xml(root),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:comments xmlns:w=\"" + W +
                  "\"><w:comment w:id=\"0\"/></w:comments>");
}

TEST(PackageRead, MissingPartsAndBrokenInput) {
    test::TempDir tmp;
    std::string ok = test::make_docx(tmp.file("ok.docx"), "<w:p/>", {{"word/empty.xml", ""}});
    auto pkg = load(ok);
    // A part that is not there gives null, so optional parts need no special handling. A part that
    // is there but empty is a fault and throws.
    EXPECT_EQ(_read_zip_xml(*pkg.zip, "word/footnotes.xml"), nullptr);
    EXPECT_THROW(_read_zip_xml(*pkg.zip, "word/empty.xml"), Error);

    // Starts with a genuine local header signature, so looking at the first bytes is not enough to
    // accept a file.
    write_bytes(tmp.file("garbage.docx"), "PK\x03\x04 this is not really a zip");
    test::write_package(tmp.file("nodoc.docx"), {{"word/styles.xml", "<a/>"}});
    // 0xC3 opens a two-byte UTF-8 sequence, and 0x28 cannot continue one.
    test::write_package(tmp.file("badutf8.docx"), {{"word/document.xml", "<a>\xc3\x28</a>"}});
    test::write_package(tmp.file("badxml.docx"), {{"word/document.xml", "<a><b></a>"}});
    // Well-formed XML, but refused because it declares an entity of its own.
    test::write_package(tmp.file("entity.docx"),
                        {{"word/document.xml", "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;&e;</a>"}});
    for (const char* n : {"missing.docx", "garbage.docx", "nodoc.docx", "badutf8.docx", "badxml.docx", "entity.docx"})
        EXPECT_THROW(load(tmp.file(n)), Error) << n;
}

TEST(PackageRead, EveryCorpusDocumentLoadsAndWritesBack) {
    VLM_NEEDS_CORPUS();
    test::TempDir tmp;
    for (const auto& path : test::corpus_files()) {
        if (!text::ends_with(path, ".docx")) continue;
        SCOPED_TRACE(path);
        auto pkg = load(path);
        PartReplacements m;
        // Written from the tree while the package is written, in pieces.
        m.set_tree("word/document.xml", *pkg.root);
        // The part is known to the map, yet get returns null because a tree has no finished text
        // to hand out. Code that wants to know whether a part is replaced must ask contains.
        EXPECT_TRUE(m.contains("word/document.xml"));
        EXPECT_EQ(m.get("word/document.xml"), nullptr);
        std::string dst = tmp.file("out.docx");
        ASSERT_NO_THROW(write_docx_files(path, dst, m));
        auto again = load(dst);
        // Both trees are serialized by the same function, so this compares content and
        // declarations, not the bytes of the source file.
        EXPECT_EQ(to_doc_xml(*again.root), to_doc_xml(*pkg.root));
        // The entries left alone keep the compressed bytes they had.
        const std::string kept = stored_bytes_with_python(path, "word/document.xml");
        // An empty listing on both sides would make the next comparison pass without having
        // compared anything.
        EXPECT_FALSE(kept.empty());
        EXPECT_EQ(stored_bytes_with_python(dst, "word/document.xml"), kept);
    }
}

TEST(PackageRead, ALongMainPartIsReadInHalvesAsTheWholeParseReadsIt) {
    VLM_NEEDS_CORPUS();
    std::size_t long_parts = 0;
    for (const auto& path : test::corpus_files()) {
        if (!text::ends_with(path, ".docx")) continue;
        SCOPED_TRACE(path);
        zip::Archive z(path);
        const std::string text = *z.read("word/document.xml");
        // Parts under 256 KiB (262144 bytes) are left out.
        if (text.size() < (std::size_t(256) << 10)) continue;
        ++long_parts;
        // Split::always forces the split, so the result does not depend on the machine's
        // processors.
        xml::QuickParser halves(text.size(), {}, xml::QuickParser::Split::always);
        ASSERT_TRUE(z.read_pieces("word/document.xml", [&](std::string_view piece) { halves.feed(piece); }));
        const std::unique_ptr<xml::Element> two = halves.finish();
        ASSERT_TRUE(two);
        // Makes sure the split really took place; otherwise the comparison below would say nothing
        // about joining two halves.
        EXPECT_TRUE(halves.read_in_halves());
        xml::PieceParser exact;
        exact.feed(text);
        const std::string whole = to_doc_xml(*exact.finish());
        EXPECT_EQ(to_doc_xml(*two), whole);
        // load picks its own way of reading, and whichever it picks must give the same text.
        EXPECT_EQ(to_doc_xml(*load(path).root), whole);
    }
    // Without this the test would pass on a corpus in which no part was long enough.
    EXPECT_GE(long_parts, 1u);
}

TEST(PackageRead, EveryRealPartIsReadWithItsOwnPrefixesAsExpatReadsIt) {
    VLM_NEEDS_CORPUS();
    std::size_t parts = 0;
    for (const auto& path : test::corpus_files()) {
        if (!text::ends_with(path, ".docx")) continue;
        zip::Archive z(path);
        for (const zip::EntryInfo& e : z.entries()) {
            if (!text::ends_with(e.name, ".xml") && !text::ends_with(e.name, ".rels")) continue;
            SCOPED_TRACE(path + " " + e.name);
            xml::PieceParser exact;
            // Split::never keeps this to the undivided path; the halves have a test of their own.
            // Both parsers get the same pieces, so a tag cut at the end of a piece is cut for
            // both.
            xml::QuickParser quick(e.size, {}, xml::QuickParser::Split::never);
            ASSERT_TRUE(z.read_pieces(e.name, [&](std::string_view piece) {
                exact.feed(piece);
                quick.feed(piece);
            }));
            const std::unique_ptr<xml::Element> want = exact.finish(), got = quick.finish();
            // None is left to Expat: a real part that was would be read twice.
            ASSERT_TRUE(got);
            EXPECT_EQ(xml::serialize(*got), xml::serialize(*want));
            // Writes the root's declarations out as "prefix=uri;" in order, so the same set in
            // another order counts as a difference.
            std::string a, b;
            for (const auto& d : got->nsdecls()) a += d.prefix + "=" + d.uri + ";";
            for (const auto& d : want->nsdecls()) b += d.prefix + "=" + d.uri + ";";
            EXPECT_EQ(a, b);
            ++parts;
        }
    }
    // Guards against a corpus that holds too little to prove anything.
    EXPECT_GE(parts, 100u);
}

TEST(PackageRead, ALongMainPartWithAFaultPastItsMiddleGivesTheOneThreadMessage) {
    test::TempDir tmp;
    std::string body;
    // Long enough that a reader with two processors takes it in halves.
    for (int i = 0; body.size() < (std::size_t(5) << 20); ++i) body += "<w:p><w:r><w:t>段落 " + std::to_string(i) + "</w:t></w:r></w:p>";
    // Goes in front of a paragraph about three quarters of the way through, so the bad tag pair
    // lies in the second half. The 5 MiB body is built in full before this.
    body.insert(body.find("<w:p>", body.size() * 3 / 4), "<w:x></w:y>");
    const std::string bad = test::make_docx(tmp.file("bad.docx"), body);
    try {
        load(bad);
        ADD_FAILURE() << "loaded";
    } catch (const Error& e) {
        // The line number counts from the start of the part. A reader that met the fault in the
        // second half must not count from where that half begins, and the message has to be the
        // one a single pass gives.
        EXPECT_EQ(std::string(e.what()), "文档部件 word/document.xml 已损坏（第 2 行：开始标签与结束标签不匹配）：" + bad);
    }
}

TEST(FontNames, ChineseFontsByNameAndFragment) {
    struct Case {
        std::optional<std::string> name;
        bool cjk;
    };
    // Surrounding spaces are ignored, the full-width U+3000 among them. A missing name, an empty
    // one and one made of spaces alone are not Chinese fonts.
    const std::vector<Case> cases = {
        {"宋体", true}, {" 宋体 ", true}, {"\u3000黑体", true}, {"SimSun", true}, {"Songti SC", true},
        {"STKaiti", true}, {"微软雅黑 Light", true}, {"Microsoft YaHei UI", true}, {"FangSong_GB2312", true},
        {"KaiTi_GB2312", true}, {"Source Han Serif SC", true}, {"Noto Sans CJK SC", true}, {"Kailasa", true},
        {"仿宋_GB2312", false}, {"方正小标宋简体", false}, {"Times New Roman", false}, {"Arial", false},
        {"Calibri", false}, {std::nullopt, false}, {"", false}, {" \u3000 ", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_cjk_font(c.name), c.cjk) << c.name.value_or("<none>");
    // Gives nothing for a Chinese font, whether named in Chinese or in Latin letters.
    EXPECT_EQ(normalize_en_font("宋体"), std::nullopt);
    EXPECT_EQ(normalize_en_font("SimHei"), std::nullopt);

    // One font under its Chinese and its Latin name, or in a list of alternatives.
    for (const auto& [a, b] : std::vector<std::pair<std::string, std::string>>{
             {"黑体", "SimHei"}, {"宋体", " simsun "}, {"楷体_GB2312", "KaiTi"}, {"宋体;SimSun", "宋体"},
             {"Times New Roman", "times new roman"}, {"仿宋", "FangSong_GB2312"}, {"方正小标宋", "方正小标宋简体"},
             {"FZXiaoBiaoSong-B05S", "方正小标宋_GBK"}, {"宋体", "宋体"}, {" 黑体", " 黑体"}, {";宋体", ";宋体"}})
        EXPECT_TRUE(same_font(a, b)) << a << " / " << b;
    // A name contained in another is not the same font: "新宋体" is not "宋体". Strings without a name
    // in them match nothing, so "" and ";" are not even the same as themselves.
    for (const auto& [a, b] : std::vector<std::pair<std::string, std::string>>{
             {"黑体", "宋体"}, {"SimHei", "SimSun"}, {"", ""}, {" ", " "}, {";", ";"}, {"黑体", ""}, {"新宋体", "宋体"}, {"方正小标宋简体", "宋体"},
             {"华文中宋", "宋体"}})
        EXPECT_FALSE(same_font(a, b)) << a << " / " << b;
    // Empty and missing names give nothing, but every other name comes back exactly as passed,
    // with its spaces: " Arial " is not trimmed, and two spaces stay two spaces.
    EXPECT_EQ(normalize_en_font(""), std::nullopt);
    EXPECT_EQ(normalize_en_font(std::nullopt), std::nullopt);
    EXPECT_EQ(normalize_en_font("Times New Roman"), "Times New Roman");
    EXPECT_EQ(normalize_en_font(" Arial "), " Arial ");
    EXPECT_EQ(normalize_en_font("  "), "  ");
    EXPECT_EQ(DEFAULT_EN_FONT, "Times New Roman");
}

TEST(PackageWrite, AChangedCopyOpensInAnOfficeProgram) {
    VLM_NEEDS_CORPUS();
    // Any value of the variable skips the test, even an empty one, since only its presence is
    // looked at.
    if (std::getenv("VLM_SKIP_OFFICE") || !test::have_office()) GTEST_SKIP() << "office conversion not available";
    test::TempDir tmp;
    std::string src = test::corpus("29-xupt-bachelor-template.docx");
    auto pkg = load(src);
    // Replace the first non-empty text of the main part.
    xml::Element* first = nullptr;
    for (auto* t : pkg.root->iter(w("t")))
        if (!text::strip(t->text).empty()) {
            first = t;
            break;
        }
    // Has to stop the test here, because the pointer is used on the next line.
    ASSERT_NE(first, nullptr);
    // Changes the loaded tree in place. set_tree is given this same tree, so the write picks up
    // the new text without a separate replacement.
    first->text = "改写后的文字 Velmora";
    PartReplacements m;
    m.set_tree("word/document.xml", *pkg.root);
    std::string dst = tmp.file("changed.docx");
    write_docx_files(src, dst, m);
    // Plain text is enough to show that the program could open the package and found the new words
    // in the main part.
    auto txt = test::convert_with_office(dst, "txt:Text", tmp.path());
    ASSERT_TRUE(txt) << "conversion failed";
    EXPECT_NE(test::read_file(*txt).find("改写后的文字 Velmora"), std::string::npos);
}
