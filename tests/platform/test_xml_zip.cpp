#include "tests/support/fixture.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/fileio.hpp"
#include "vlm_app/platform/text.hpp"
#include "vlm_app/platform/xml.hpp"
#include "vlm_app/platform/zip.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <new>
#include <thread>

using namespace vlm;

namespace {
const std::string W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
}

TEST(XmlTree, TextTailAndOrderSurviveARoundTrip) {
    std::string src = "<w:p xmlns:w=\"" + W +
                      "\" w:rsidR=\"1\"><w:r><w:t xml:space=\"preserve\"> a &amp; &lt;b&gt; </w:t></w:r>tail"
                      "<w:r/></w:p>";
    auto root = xml::parse(src);
    EXPECT_EQ(root->tag, "{" + W + "}p");
    ASSERT_EQ(root->size(), 2u);
    auto* t = root->child(0)->child(0);
    EXPECT_EQ(t->text, " a & <b> ");
    EXPECT_EQ(t->get("{http://www.w3.org/XML/1998/namespace}space"), "preserve");
    EXPECT_EQ(root->child(0)->tail(), "tail");
    EXPECT_EQ(xml::serialize(*root), src.substr(0, src.size()));
}

// Tails are kept beside the tree: an indented part keeps its blanks through a copy, and an
// element made where a dropped one stood shows none of the old one's.
TEST(XmlTree, TailsOfAnIndentedPartFollowTheirElements) {
    const std::string src = "<a>\n  <b>x</b>\n  <c/>\n</a>";
    auto root = xml::parse(src);
    auto copy = root->deep_copy();
    EXPECT_EQ(xml::serialize(*copy), src);
    EXPECT_EQ(copy->child(1)->tail(), "\n");
    root->remove(root->child(1));
    xml::Element* made = root->append("d");
    EXPECT_EQ(made->tail(), "");
    made->set_tail(" ");
    made->clear_tail();
    EXPECT_EQ(xml::serialize(*root), "<a>\n  <b>x</b>\n  <d/></a>");
    EXPECT_EQ(xml::serialize(*copy), src);
}

TEST(XmlTree, NamespacesFromTheSourceAreKeptAndNewOnesArePrefixed) {
    std::string src =
        "<w:document xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" xmlns:w=\"" + W +
        "\" xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\" mc:Ignorable=\"w14\"><w:body/></w:document>";
    auto root = xml::parse(src);
    // w14 is used only inside the Ignorable value and must still be declared.
    std::string out = xml::serialize(*root);
    EXPECT_NE(out.find("xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\""), std::string::npos);
    EXPECT_NE(out.find("mc:Ignorable=\"w14\""), std::string::npos);
    root->child(0)->append("{urn:example}x")->set("{urn:example}y", "1");
    out = xml::serialize(*root);
    EXPECT_NE(out.find("<ns0:x ns0:y=\"1\"/>"), std::string::npos) << out;
    EXPECT_NE(out.find("xmlns:ns0=\"urn:example\""), std::string::npos);
    EXPECT_NO_THROW(xml::parse(out));
}

// Declarations are kept beside the elements that have them: they follow a copy, and an element
// made where one with declarations was dropped starts without any.
TEST(XmlTree, DeclarationsStayWithTheirElement) {
    auto root = xml::parse("<a:r xmlns:a=\"urn:a\" xmlns:b=\"urn:b\"><a:c/></a:r>");
    ASSERT_EQ(root->nsdecls().size(), 2u);
    EXPECT_TRUE(root->child(0)->nsdecls().empty());
    auto copy = root->deep_copy();
    root.reset();
    ASSERT_EQ(copy->nsdecls().size(), 2u);
    EXPECT_EQ(copy->nsdecls()[1].prefix, "b");
    auto dropped = std::make_unique<xml::Element>("x");
    dropped->set_nsdecls({{"p", "urn:p"}});
    dropped.reset();
    auto made = std::make_unique<xml::Element>("{urn:q}y");
    EXPECT_TRUE(made->nsdecls().empty());
    made->add_nsdecl({"q", "urn:q"});
    EXPECT_EQ(xml::serialize(*made), "<q:y xmlns:q=\"urn:q\"/>");
    copy->set_nsdecls({});
    EXPECT_EQ(xml::serialize(*copy), "<ns0:r xmlns:ns0=\"urn:a\"><ns0:c/></ns0:r>");
}

TEST(XmlTree, DefaultNamespaceAndUnqualifiedNames) {
    auto root = xml::parse("<Types xmlns=\"urn:ct\"><Default Extension=\"xml\"/></Types>");
    EXPECT_EQ(xml::serialize(*root), "<Types xmlns=\"urn:ct\"><Default Extension=\"xml\"/></Types>");
    xml::Element built("{urn:rel}Relationships");
    built.append("{urn:rel}Relationship")->set("Id", "rId1");
    xml::WriteOptions o;
    o.default_ns = "urn:rel";
    EXPECT_EQ(xml::serialize(built, o),
              "<Relationships xmlns=\"urn:rel\"><Relationship Id=\"rId1\"/></Relationships>");
    // A plain name beside a default namespace must not fall into it.
    auto mixed = xml::parse("<a xmlns=\"urn:x\"><b xmlns=\"\"/></a>");
    auto again = xml::parse(xml::serialize(*mixed));
    EXPECT_EQ(again->child(0)->tag, "b");
    EXPECT_EQ(again->tag, "{urn:x}a");
}

TEST(XmlTree, NamespaceNamesMayHoldABrace) {
    auto root = xml::parse("<a xmlns=\"urn:x}y\"><b xmlns:p=\"urn:}\" p:c=\"1\"/></a>");
    EXPECT_EQ(root->tag, "{urn:x}y}a");
    std::string out = xml::serialize(*root);
    auto again = xml::parse(out);
    EXPECT_EQ(xml::serialize(*again), out);
    EXPECT_EQ(again->child(0)->attrib[0].first, "{urn:}}c");
}

TEST(XmlTree, WritesOnlyCharactersXmlCanCarry) {
    xml::Element e("r");
    e.text = std::string("a\x01" "b\x0b") + "中";
    e.set("v", "q\"\n<");
    std::string out = xml::serialize(e);
    EXPECT_EQ(out, "<r v=\"q&quot;&#10;&lt;\">ab中</r>");
}

// Texts and attribute values as the writer puts them: markup escaped, characters XML cannot carry
// dropped, and each byte that starts no valid sequence replaced by U+FFFD, wherever it stands.
TEST(XmlTree, EscapedTextsAndValuesAcrossEncodings) {
    const std::string R = "\xEF\xBF\xBD";  // U+FFFD
    struct Case {
        std::string in, text, attr;
    };
    const Case cases[] = {
        {"plain", "plain", "plain"},
        {"a&b<c>d\"e", "a&amp;b&lt;c&gt;d\"e", "a&amp;b&lt;c&gt;d&quot;e"},
        {"\t\n\r\x01\x1f\x7f", "\t\n&#13;\x7f", "&#09;&#10;&#13;\x7f"},
        {"中\xEF\xBF\xBE文\xEF\xBF\xBF", "中文", "中文"},  // U+FFFE, U+FFFF
        {R + "é😀\xED\x9F\xBF", R + "é😀\xED\x9F\xBF", R + "é😀\xED\x9F\xBF"},
        {"a\xFF" "b", "a" + R + "b", "a" + R + "b"},
        {"\x80<\xEF\xBF\xBE\x01\"", R + "&lt;\"", R + "&lt;&quot;"},
        {"\xED\xA0\x80", R + R + R, R + R + R},             // a surrogate
        {"\xC0\xAF\xE0\x80\xAF", R + R + R + R + R, R + R + R + R + R},  // overlong forms
        {"\xF4\x90\x80\x80", R + R + R + R, R + R + R + R},  // past U+10FFFF
        {"中\xE4\xB8", "中" + R + R, "中" + R + R},           // cut short at the end
        {"\xE4\xB8&\xE4\xB8\xAD", R + R + "&amp;中", R + R + "&amp;中"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(xml::escape_text(c.in), c.text) << c.in;
        EXPECT_EQ(xml::escape_attr(c.in), c.attr) << c.in;
        std::string appended = "x";
        xml::append_escaped_text(appended, c.in);
        EXPECT_EQ(appended, "x" + c.text) << c.in;
    }
}

TEST(XmlTree, HostileInputIsRejected) {
    const std::vector<std::string> bad = {
        "",
        "<a>",
        "<a></b>",
        "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY x \"xx\">]><a>&x;</a>",
        "<!DOCTYPE a [<!ENTITY % p SYSTEM \"file:///etc/passwd\"> %p;]><a/>",
        "<!DOCTYPE a SYSTEM \"file:///etc/passwd\"><a>&ext;</a>",
        "<a>\xff\xfe</a>",
        "<a>&#1;</a>",
    };
    for (const auto& s : bad) EXPECT_THROW(xml::parse(s), Error) << s;
    std::string deep;
    for (int i = 0; i < 10000; ++i) deep += "<a>";
    EXPECT_THROW(xml::parse(deep), Error);

    // What the user reads: where the parser stopped and why, in Chinese.
    const std::vector<std::pair<std::string, std::string>> said = {
        {"", "第 1 行：没有任何元素"},
        {"garbage", "第 1 行：语法错误"},
        {"<a>\n<b></a>", "第 2 行：开始标签与结束标签不匹配"},
        {"<a", "第 1 行：标记没有结束"},
        {"<a><x:b/></a>", "第 1 行：使用了未声明的命名空间前缀"},
        {"<a/><b/>", "第 1 行：根元素之后还有内容"},
        {"<!DOCTYPE a [<!ENTITY x \"xx\">]><a/>", "第 1 行：不允许声明实体"},
        {deep, "第 1 行：元素嵌套过深"},
        {"<a>\xff</a>", "不是有效的 UTF-8 文本"},
    };
    for (const auto& [text, where] : said) {
        try {
            xml::parse(text);
            ADD_FAILURE() << "parsed: " << text.substr(0, 40);
        } catch (const xml::ParseError& e) {
            EXPECT_EQ(e.where(), where) << text.substr(0, 40);
            EXPECT_EQ(std::string(e.what()), "XML 格式错误（" + where + "）");
        }
    }
    // A plain DOCTYPE without declarations is harmless and dropped.
    EXPECT_EQ(xml::serialize(*xml::parse("<!DOCTYPE a><a/>")), "<a/>");
}

TEST(XmlTree, TreeEditingAndSearch) {
    auto root = xml::parse("<a><b><c/></b><c/><d>t</d>x</a>");
    EXPECT_EQ(root->iter("c").size(), 2u);
    EXPECT_EQ(root->findall("c").size(), 1u);
    EXPECT_EQ(root->find_desc("c")->parent()->tag, "b");
    auto copy = root->deep_copy();
    root->remove(root->find("b"));
    EXPECT_EQ(xml::serialize(*root), "<a><c/><d>t</d>x</a>");
    EXPECT_EQ(xml::serialize(*copy), "<a><b><c/></b><c/><d>t</d>x</a>");
    EXPECT_EQ(copy->itertext(), "tx");
    EXPECT_EQ(copy->find("d")->index_in_parent(), 2);
}

// Markup that differs anywhere (a value, the order of attributes, a text, a tail, a child, deep
// down) is told apart; a copy and a tree deeper than the comparer keeps on its stack are not.
TEST(XmlTree, SameContentComparesEveryPartOfTheMarkup) {
    const std::string base = "<r a=\"1\" b=\"2\"><x>t</x>u<y><z k=\"v\"/></y></r>";
    const auto a = xml::parse(base);
    EXPECT_TRUE(xml::same_content(*a, *a->deep_copy()));
    for (const char* other : {"<r a=\"1\" b=\"3\"><x>t</x>u<y><z k=\"v\"/></y></r>",
                              "<r b=\"2\" a=\"1\"><x>t</x>u<y><z k=\"v\"/></y></r>",
                              "<r a=\"1\" b=\"2\"><x>T</x>u<y><z k=\"v\"/></y></r>",
                              "<r a=\"1\" b=\"2\"><x>t</x><y><z k=\"v\"/></y></r>",
                              "<r a=\"1\" b=\"2\"><x>t</x>u<y><z k=\"w\"/></y></r>",
                              "<r a=\"1\" b=\"2\"><x>t</x>u<y><z k=\"v\"/><z/></y></r>",
                              "<q a=\"1\" b=\"2\"><x>t</x>u<y><z k=\"v\"/></y></q>"})
        EXPECT_FALSE(xml::same_content(*a, *xml::parse(other))) << other;
    std::string wide = "<r>", deep;
    for (int i = 0; i < 100; ++i) wide += "<c><d/></c>";
    for (int i = 0; i < 100; ++i) deep += "<c>";
    deep += "<e/>";
    for (int i = 0; i < 100; ++i) deep += "</c>";
    const auto w1 = xml::parse(wide + "</r>"), d1 = xml::parse(deep);
    EXPECT_TRUE(xml::same_content(*w1, *xml::parse(wide + "</r>")));
    EXPECT_FALSE(xml::same_content(*w1, *xml::parse(wide + "<c><d/></c></r>")));
    EXPECT_TRUE(xml::same_content(*d1, *d1->deep_copy()));
    EXPECT_FALSE(xml::same_content(*d1, *xml::parse(text::replace_all(deep, "<e/>", "<f/>"))));
}

TEST(ZipPackage, ReadsBoundedAndRejectsDamage) {
    test::TempDir tmp;
    std::string good = test::write_package(tmp.file("g.zip"), {{"a.txt", "hello"}, {"b/c.xml", "<c/>"}});
    vlm::zip::Archive z(good);
    ASSERT_EQ(z.entries().size(), 2u);
    EXPECT_EQ(z.read("a.txt"), "hello");
    EXPECT_EQ(z.read("A.txt"), std::nullopt);

    // Inflating past the bound is refused even when the header is honest.
    std::string big = test::write_package(tmp.file("big.zip"), {{"x", std::string(3 << 20, 'a')}});
    vlm::zip::Limits small;
    small.max_entry_bytes = 1 << 20;
    vlm::zip::Archive zb(big, small);
    EXPECT_THROW(zb.read("x"), Error);

    // Garbage and a truncated archive fail to open.
    test::write_package(tmp.file("t.zip"), {{"a.txt", std::string(1000, 'z')}});
    std::string bytes = test::read_file(tmp.file("t.zip"));
    for (auto [name, content] : std::vector<std::pair<std::string, std::string>>{
             {"garbage.zip", "not a zip at all"}, {"trunc.zip", bytes.substr(0, bytes.size() / 2)}, {"empty.zip", ""}}) {
        std::string p = tmp.file(name);
        FILE* f = std::fopen(p.c_str(), "wb");
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
        try {
            vlm::zip::Archive{p};
            ADD_FAILURE() << "opened " << name;
        } catch (const Error& e) {
            // The archive reader's own texts are English; the message says it in Chinese.
            EXPECT_EQ(std::string(e.what()), "不是有效的 .docx 文件（不是 zip 压缩包）：" + p) << name;
        }
    }
    EXPECT_THROW(vlm::zip::Archive{tmp.file("missing.zip")}, Error);
}

TEST(ZipPackage, WrongChecksumIsAnError) {
    test::TempDir tmp;
    std::string content(4000, 'q');
    std::string p = test::write_package(tmp.file("c.zip"), {{"a.txt", content}});
    std::string bytes = test::read_file(p);
    // Flip a CRC byte in the central directory and the local header.
    for (std::size_t i = 0; i + 4 < bytes.size(); ++i) {
        if (bytes.compare(i, 4, "PK\x03\x04") == 0) bytes[i + 14] ^= 0x5a;
        if (bytes.compare(i, 4, "PK\x01\x02") == 0) bytes[i + 16] ^= 0x5a;
    }
    FILE* f = std::fopen(p.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    vlm::zip::Archive z(p);
    try {
        z.read("a.txt");
        FAIL() << "read";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "不是有效的 .docx 文件（压缩包已损坏：a.txt 校验和不符）：" + p);
    }
    // Read in pieces, the damage is still found, once the pieces are all handed over.
    std::size_t got = 0;
    try {
        z.read_pieces("a.txt", [&](std::string_view piece) { got += piece.size(); });
        FAIL() << "read in pieces";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "不是有效的 .docx 文件（压缩包已损坏：a.txt 校验和不符）：" + p);
    }
    EXPECT_EQ(got, content.size());
}

TEST(XmlTree, DeepAndLargeTreesAreReadOrRefusedWithoutCrashing) {
    // Just inside the depth limit: read, searched, copied, written and dropped without recursion.
    const std::size_t depth = xml::ParseLimits{}.max_depth - 1;  // and the innermost element
    std::string deep;
    for (std::size_t i = 0; i < depth; ++i) deep += "<a>";
    deep += "<b/>";
    for (std::size_t i = 0; i < depth; ++i) deep += "</a>";
    auto root = xml::parse(deep);
    ASSERT_NE(root->find_desc("b"), nullptr);
    EXPECT_EQ(root->descendants().size(), depth);
    EXPECT_EQ(xml::serialize(*root->deep_copy()), xml::serialize(*root));
    // One level more is refused.
    EXPECT_THROW(xml::parse("<a>" + deep + "</a>"), Error);
    // A hand-built chain far deeper than any parse allows is still taken down iteratively.
    auto chain = std::make_unique<xml::Element>("a");
    xml::Element* at = chain.get();
    for (int i = 0; i < 200'000; ++i) at = at->append("a");
    chain.reset();

    // A million elements are read, and refused when over the element limit.
    std::string big = "<r>";
    for (int i = 0; i < 1'000'000; ++i) big += "<c v=\"1\"/>";
    big += "</r>";
    auto many = xml::parse(big);
    EXPECT_EQ(many->size(), 1'000'000u);
    EXPECT_EQ(many->child(999'999)->get("v"), "1");
    xml::ParseLimits small;
    small.max_elements = 999'999;
    EXPECT_THROW(xml::parse(big, small), Error);

    // Names live for the process: a part with more distinct names than its limit is refused, and
    // the names past the limit never join the table.
    auto distinct = [](int n, const std::string& stem) {
        std::string x = "<r>";
        for (int i = 0; i < n; ++i) x += "<" + stem + std::to_string(i) + "/>";
        return x + "</r>";
    };
    xml::ParseLimits few;
    few.max_names = 50;
    EXPECT_EQ(xml::parse(distinct(49, "ok"), few)->size(), 49u);  // with the root, 50 names
    try {
        xml::parse(distinct(60, "past"), few);
        ADD_FAILURE() << "no error";
    } catch (const xml::ParseError& e) {
        EXPECT_NE(std::string(e.what()).find("名称过多"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(xml::Name::existing("past0").has_value());
    EXPECT_FALSE(xml::Name::existing("past59").has_value());
    // Attribute names count too.
    std::string attrs = "<r";
    for (int i = 0; i < 60; ++i) attrs += " a" + std::to_string(i) + "=\"1\"";
    EXPECT_THROW(xml::parse(attrs + "/>", few), Error);
}

TEST(XmlTree, ParsedElementsOutliveTheirRootAndAcceptEdits) {
    auto root = xml::parse("<a x=\"1\"><b y=\"2\"><c>t</c></b><d/>tail</a>");
    std::unique_ptr<xml::Element> b = root->take(root->find("b"));
    root.reset();  // the taken subtree keeps the memory it was read into
    ASSERT_TRUE(b);
    EXPECT_EQ(b->parent(), nullptr);
    b->set("y", "3");
    b->set("z", "4");  // grows a list read from the source
    for (int i = 0; i < 20; ++i) b->append("e");
    b->find("c")->text = std::string(100, 'x');
    auto other = xml::parse("<o/>");
    xml::Element* moved = other->append(std::move(b));
    EXPECT_EQ(moved->parent(), other.get());
    EXPECT_EQ(moved->get("y"), "3");
    EXPECT_EQ(moved->get_or("z", "-"), "4");
    EXPECT_FALSE(moved->has("w"));
    EXPECT_EQ(moved->size(), 21u);
    EXPECT_TRUE(moved->remove_attr("y"));
    EXPECT_EQ(moved->attrib.size(), 1u);
    moved->insert(0, std::make_unique<xml::Element>("first"));
    EXPECT_EQ(moved->child(0)->tag, "first");
    EXPECT_EQ(moved->child(1)->tag, "c");
    moved->clear_children();
    EXPECT_EQ(xml::serialize(*other), "<o><b z=\"4\"/></o>");
}

// Memory of what is made after a parse is kept for reuse and may be freed on another thread than
// the one that made it: trees made, handed over, dropped and made again must stay whole.
TEST(XmlTree, ElementsMadeOnOneThreadAreDroppedOnAnother) {
    auto build = [](int seed) {
        auto root = std::make_unique<xml::Element>("root");
        for (int i = 0; i < 3000; ++i) {
            xml::Element* e = root->append("e" + std::to_string(i % 7));
            for (int k = 0; k <= i % 5; ++k) e->set("a" + std::to_string(k), std::to_string(seed + i + k));
            e->text = std::string(static_cast<std::size_t>(i % 300), static_cast<char>('a' + i % 26));
            e->append("leaf")->set_tail("t");
        }
        return root;
    };
    auto whole = [](const xml::Element& root, int seed) {
        if (root.size() != 3000) return false;
        for (int i = 0; i < 3000; ++i) {
            const xml::Element& e = *root.child(static_cast<std::size_t>(i));
            if (e.tag != "e" + std::to_string(i % 7) || e.attrib.size() != static_cast<std::size_t>(i % 5 + 1)) return false;
            if (e.get("a0") != std::to_string(seed + i)) return false;
            if (e.text != std::string(static_cast<std::size_t>(i % 300), static_cast<char>('a' + i % 26))) return false;
            if (e.size() != 1 || e.child(0)->tail() != "t") return false;
        }
        return true;
    };
    for (int round = 0; round < 3; ++round) {
        std::vector<std::unique_ptr<xml::Element>> made(4);
        std::vector<std::thread> workers;
        for (int t = 0; t < 4; ++t) workers.emplace_back([&, t] { made[t] = build(round * 10 + t); });
        for (auto& w : workers) w.join();
        // The main thread drops half and makes its own; a worker drops the rest.
        for (int t = 0; t < 4; ++t) ASSERT_TRUE(whole(*made[t], round * 10 + t));
        made[0].reset();
        made[1].reset();
        auto mine = build(99);
        std::thread([&] { made[2].reset(); made[3] = build(7); }).join();
        EXPECT_TRUE(whole(*mine, 99));
        EXPECT_TRUE(whole(*made[3], 7));
    }
}

// Elements made where parsed ones were deleted take their place in the parsed tree's memory:
// they must outlive the tree like any other, and a tree may go on a thread that then ends.
TEST(XmlTree, ElementsMadeInPlaceOfParsedOnesOutliveTheTree) {
    std::string text = "<r>";
    for (int i = 0; i < 500; ++i) text += "<p a=\"" + std::to_string(i) + "\"><q/></p>";
    text += "</r>";
    std::vector<std::unique_ptr<xml::Element>> kept;
    auto root = xml::parse(text);
    for (int i = 0; i < 500; ++i) {
        xml::Element* p = root->child(static_cast<std::size_t>(i));
        p->clear_children();
        auto made = std::make_unique<xml::Element>("made");
        made->set("n", std::to_string(i));
        made->text = "x" + std::to_string(i);
        if (i % 2)
            kept.push_back(std::move(made));
        else
            p->append(std::move(made));
    }
    std::thread([&] { root.reset(); }).join();
    auto other = xml::parse(text);
    for (int i = 0; i < 250; ++i) {
        const xml::Element& e = *kept[static_cast<std::size_t>(i)];
        EXPECT_EQ(e.tag, "made");
        EXPECT_EQ(e.get("n"), std::to_string(2 * i + 1));
        EXPECT_EQ(e.text, "x" + std::to_string(2 * i + 1));
    }
    other->child(0)->append(std::move(kept.back()));
    kept.pop_back();
    std::thread([&] { kept.clear(); }).join();
    EXPECT_EQ(xml::serialize(*other->child(0)), "<p a=\"0\"><q/><made n=\"499\">x499</made></p>");
}

// An element kept past its run (a cache) must not sit in a slot of a tree, whose whole arena it
// would keep mapped after the tree is gone.
TEST(XmlTree, ElementsMadeOutsideTreesTakeNoFreedSlot) {
    auto root = xml::parse("<r><a/><b/><c/></r>");
    const void* freed = root->child(0);
    root->remove(root->child(0));
    std::unique_ptr<xml::Element> lasting;
    {
        const xml::OutsideTrees outside;
        lasting = std::make_unique<xml::Element>("kept");
    }
    EXPECT_NE(static_cast<const void*>(lasting.get()), freed);
    // Once it ends, the slot is there again for the tree's own new elements.
    auto in_place = std::make_unique<xml::Element>("new");
    EXPECT_EQ(static_cast<const void*>(in_place.get()), freed);
    root.reset();
    in_place.reset();
    EXPECT_EQ(lasting->tag, "kept");
}

// A tree taken down may hold elements read from several texts beside made ones: each text's
// memory must stay while an element read from it is kept elsewhere, and serve new elements
// without handing out a kept one's place.
TEST(XmlTree, MixedTreesGoDownWhileTakenPiecesStayWhole) {
    auto text = [](const std::string& tag) {
        std::string s = "<r>";
        for (int i = 0; i < 300; ++i)
            s += "<" + tag + " n=\"" + std::to_string(i) + "\"><s/>text read as " + tag + "</" + tag + ">";
        return s + "</r>";
    };
    auto a = xml::parse(text("a"));
    auto b = xml::parse(text("b"));
    std::unique_ptr<xml::Element> kept_a = a->take(a->child(299));
    std::unique_ptr<xml::Element> kept_b = b->take(b->child(299));
    for (std::size_t i = 0; i < 100; ++i) {
        a->child(i)->append(b->take(b->child(0)));
        a->child(i)->append("made")->text = std::string(40, 'm');
    }
    b.reset();
    a.reset();
    std::vector<std::unique_ptr<xml::Element>> fresh;
    for (int i = 0; i < 2000; ++i) {
        fresh.push_back(std::make_unique<xml::Element>("f"));
        fresh.back()->set("i", std::to_string(i));
    }
    EXPECT_EQ(xml::serialize(*kept_a), "<a n=\"299\"><s/>text read as a</a>");
    EXPECT_EQ(xml::serialize(*kept_b), "<b n=\"299\"><s/>text read as b</b>");
    kept_a.reset();
    kept_b.reset();
    for (int i = 0; i < 2000; ++i) EXPECT_EQ(fresh[static_cast<std::size_t>(i)]->get("i"), std::to_string(i));
}

// Short texts live in the handle, longer ones in a block: every edit across that line, also from
// the text's own characters, must read as the same edits of a std::string.
TEST(XmlTree, TextsReadAsStringsAcrossEveryLength) {
    const std::string letters = "abcdefghijklmnopqrstuvwxyz";
    for (std::size_t n = 0; n <= 12; ++n) {
        const std::string start = letters.substr(0, n);
        xml::Text t(start);
        std::string want = start;
        auto same = [&](const char* step) {
            EXPECT_EQ(t.view(), want) << step << " from " << n;
            EXPECT_EQ(t.size(), want.size()) << step << " from " << n;
            EXPECT_EQ(t.empty(), want.empty()) << step << " from " << n;
            EXPECT_EQ(std::strlen(t.c_str()), want.size()) << step << " from " << n;
        };
        same("made");
        t.append(t.view());
        want += want;
        same("append self");
        t = t.view().substr(want.size() / 2);
        want = want.substr(want.size() / 2);
        same("assign own tail");
        t += 'x';
        want += 'x';
        same("push");
        xml::Text copy(t), moved(std::move(copy));
        EXPECT_EQ(moved, want) << n;
        t = std::string_view(t.data(), 1);
        want = want.substr(0, 1);
        same("assign own head");
        t.clear();
        want.clear();
        same("clear");
    }
    // Attribute values read from the source, short and long, and set from their own characters.
    auto root = xml::parse("<r a=\"\" b=\"123456\" c=\"1234567\" d=\"Times New Roman\"/>");
    EXPECT_EQ(root->get("a"), "");
    EXPECT_EQ(root->get("b"), "123456");
    EXPECT_EQ(root->get("c"), "1234567");
    root->set("d", root->attr("d")->view().substr(6));
    root->set("b", root->attr("b")->view().substr(1));
    root->set("e", *root->attr("c"));
    EXPECT_EQ(xml::serialize(*root), "<r a=\"\" b=\"23456\" c=\"1234567\" d=\"New Roman\" e=\"1234567\"/>");
    // A new attribute may take its value from one whose list has to grow for it.
    xml::Element made("m");
    made.set("a", "12");
    made.set("b", *made.attr("a"));
    made.set("c", *made.attr("b"));
    EXPECT_EQ(xml::serialize(made), "<m a=\"12\" b=\"12\" c=\"12\"/>");
}

// A repeated attribute value of a parsed tree, and a lasting text, is one set of characters
// behind many handles: a change through one handle must never show through another.
TEST(XmlTree, SharedTextsChangeOneHandleAtATime) {
    for (std::size_t n : {6u, 7u, 64u, 65u, 300u}) {
        const std::string v(n, 'v');
        auto root = xml::parse("<r><a x=\"" + v + "\"/><b x=\"" + v + "\" y=\"" + v + "\"/><c x=\"" + v + "\"/></r>");
        root->child(0)->set("x", "changed");
        root->child(1)->attrib[0].second.append("+");
        root->child(1)->attrib[1].second = root->child(1)->attrib[1].second.view().substr(1);
        EXPECT_EQ(root->child(0)->get("x"), "changed") << n;
        EXPECT_EQ(root->child(1)->get("x"), v + "+") << n;
        EXPECT_EQ(root->child(1)->get("y"), v.substr(1)) << n;
        EXPECT_EQ(root->child(2)->get("x"), v) << n;
        // The last holder outlives the tree its characters were read into.
        std::unique_ptr<xml::Element> c = root->take(root->child(2));
        root.reset();
        EXPECT_EQ(c->get("x"), v) << n;
    }
    // Past the number of values remembered, values still read as written.
    std::string many = "<r>";
    for (int i = 0; i < 6000; ++i) many += "<e v=\"value" + std::to_string(i % 5000) + "\"/>";
    many += "</r>";
    auto root = xml::parse(many);
    for (int i = 0; i < 6000; ++i)
        ASSERT_EQ(root->child(static_cast<std::size_t>(i))->get("v"), "value" + std::to_string(i % 5000)) << i;
    EXPECT_EQ(xml::serialize(*xml::parse(xml::serialize(*root))), xml::serialize(*root));

    // Lasting texts: each hands out the same characters, which a changed handle leaves alone.
    for (std::string_view s : {"short", "CommentReference"}) {
        xml::Text a = xml::Text::lasting(s), b = xml::Text::lasting(s);
        xml::Text copy(a);
        EXPECT_EQ(a.data() == b.data(), s.size() > 6) << s;
        a.append("!");
        b = b.view().substr(1);
        copy += "?";
        EXPECT_EQ(a, std::string(s) + "!");
        EXPECT_EQ(b, s.substr(1));
        EXPECT_EQ(copy, std::string(s) + "?");
        EXPECT_EQ(xml::Text::lasting(s), s);
        xml::Element e("e");
        e.attrib.emplace_back(xml::Name("v"), std::string_view()).second = xml::Text::lasting(s);
        e.set("v", "other");
        EXPECT_EQ(xml::Text::lasting(s), s);
    }
    // The process keeps a bounded number: past it a text has characters of its own, and those
    // kept before are still shared.
    auto long_text = [](std::size_t i) { return "lasting-text-" + std::to_string(i); };
    for (std::size_t i = 0; i <= xml::Text::kLastingKept; ++i) ASSERT_EQ(xml::Text::lasting(long_text(i)), long_text(i));
    const std::string past = long_text(xml::Text::kLastingKept);
    EXPECT_NE(xml::Text::lasting(past).data(), xml::Text::lasting(past).data());
    EXPECT_EQ(xml::Text::lasting("CommentReference").data(), xml::Text::lasting("CommentReference").data());
}

// A pin keeps the characters of a text read from the source readable past the tree; only such
// texts of the tree pinned are held by it.
TEST(XmlTree, APinKeepsTheTextsReadIntoItsTree) {
    const std::string long_text(100, 'x'), huge(70'000, 'h');
    auto root = xml::parse("<r><t>" + long_text + "</t><t>short</t><t>" + long_text + "</t><t>" + huge + "</t></r>");
    auto other = xml::parse("<r><t>" + long_text + "</t></r>");
    root->child(2)->text.append("!");
    const xml::Text lasting = xml::Text::lasting("CommentReference");
    xml::Element made("t");
    made.text = long_text;

    xml::TreePin pin(root->child(0)->text);
    ASSERT_TRUE(pin);
    EXPECT_TRUE(pin.holds(root->child(0)->text));
    EXPECT_TRUE(pin == xml::TreePin(root->child(0)->text));
    struct Case {
        const char* what;
        const xml::Text& text;
    };
    // None of these lies in the tree's blocks as read: short, changed, too long for the blocks,
    // of another tree, kept for good, made by code.
    for (const Case& c : {Case{"short", root->child(1)->text}, Case{"changed", root->child(2)->text},
                          Case{"huge", root->child(3)->text}, Case{"other tree", other->child(0)->text},
                          Case{"lasting", lasting}, Case{"made", made.text}}) {
        EXPECT_FALSE(pin.holds(c.text)) << c.what;
        EXPECT_EQ(bool(xml::TreePin(c.text)), std::string_view(c.what) == "other tree") << c.what;
    }
    EXPECT_FALSE(xml::TreePin().holds(root->child(0)->text));
    // At the arena's own-block threshold: the longest text that lies in the tree's blocks, and one more.
    {
        auto edge = xml::parse("<r><t>" + std::string(xml::TreePin::kLongestHeld, 'e') + "</t><t>" +
                               std::string(xml::TreePin::kLongestHeld + 1, 'f') + "</t></r>");
        const xml::TreePin at(edge->child(0)->text);
        EXPECT_TRUE(at && at.holds(edge->child(0)->text));
        EXPECT_FALSE(xml::TreePin(edge->child(1)->text));
        EXPECT_FALSE(at.holds(edge->child(1)->text));
    }

    const std::string_view seen = root->child(0)->text.view();
    xml::TreePin copy = pin, moved = std::move(pin);
    root.reset();
    moved = xml::TreePin();
    // The copy still holds the tree's memory: a sanitizer build catches a read of freed memory.
    EXPECT_EQ(seen, long_text);
    copy = xml::TreePin(other->child(0)->text);
    EXPECT_EQ(other->child(0)->text, long_text);
}

TEST(XmlTree, NamesAreSharedAndTraversalObeysTheVisitor) {
    auto one = xml::parse("<a xmlns=\"urn:n\"><b/></a>");
    auto two = xml::parse("<x:a xmlns:x=\"urn:n\"/>");
    EXPECT_EQ(one->tag, two->tag);
    EXPECT_EQ(one->tag.data(), two->tag.data());  // one copy of each name
    EXPECT_EQ(one->tag, "{urn:n}a");
    EXPECT_FALSE(xml::Name::existing("{urn:never-read}q").has_value());
    EXPECT_EQ(one->find_desc("{urn:never-read}q"), nullptr);

    auto t = xml::parse("<r><a><a1/><a2/></a><b><b1/></b><c/></r>");
    std::string seen;
    const bool finished = t->for_each_descendant([&](xml::Element& e) {
        seen += e.tag.str() + " ";
        if (e.tag == "a") return xml::Visit::skip_subtree;
        if (e.tag == "b1") return xml::Visit::stop;
        return xml::Visit::go_on;
    });
    EXPECT_FALSE(finished);
    EXPECT_EQ(seen, "a b b1 ");
    // Deeper than the walk keeps beside it: every level has a sibling after it to come back to.
    std::string deep_text;
    for (int i = 0; i < 70; ++i) deep_text += "<d" + std::to_string(i) + ">";
    for (int i = 69; i >= 0; --i) deep_text += "</d" + std::to_string(i) + "><s" + std::to_string(i) + "/>";
    auto deep = xml::parse("<r>" + deep_text + "</r>");
    std::vector<std::string> in_order, visited;
    for (int i = 0; i < 70; ++i) in_order.push_back("d" + std::to_string(i));
    for (int i = 69; i >= 0; --i) in_order.push_back("s" + std::to_string(i));
    EXPECT_TRUE(deep->for_each_descendant([&](const xml::Element& e) {
        visited.push_back(e.tag);
        return xml::Visit::go_on;
    }));
    EXPECT_EQ(visited, in_order);
    std::vector<std::string> walked;
    t->walk([&](xml::Element& e) {
        walked.push_back(e.tag);
        return e.tag != "b";
    });
    EXPECT_EQ(walked, (std::vector<std::string>{"r", "a", "a1", "a2", "b", "c"}));
}

// A part may hold thousands of names and values, new ones among ones read before, values that
// differ only at their start: each element must read back what the text says.
TEST(XmlTree, ManyNamesAndValuesReadBackAsWritten) {
    auto value = [](int i) { return std::to_string(i) + std::string(static_cast<std::size_t>(6 + i % 50), '-') + "tail"; };
    std::string text = "<r xmlns:x=\"urn:x\">";
    for (int i = 0; i < 6000; ++i) {
        const std::string tag = (i % 2 ? "x:e" : "e") + std::to_string(i % 3000);
        text += "<" + tag + " a" + std::to_string(i % 700) + "=\"" + value(i) + "\" x:s=\"" + value(i % 40) + "\"/>";
    }
    auto root = xml::parse(text + "</r>");
    ASSERT_EQ(root->size(), 6000u);
    for (int i = 0; i < 6000; ++i) {
        const xml::Element& e = *root->child(static_cast<std::size_t>(i));
        ASSERT_EQ(e.tag, (i % 2 ? "{urn:x}e" : "e") + std::to_string(i % 3000)) << i;
        ASSERT_EQ(e.get("a" + std::to_string(i % 700)), value(i)) << i;
        ASSERT_EQ(e.get("{urn:x}s"), value(i % 40)) << i;
    }
    // Written with more names than the writer's table of written names holds.
    const std::string written = xml::serialize(*root);
    auto again = xml::parse(written);
    ASSERT_EQ(again->size(), 6000u);
    for (int i : {0, 1, 2999, 3001, 5999}) {
        const xml::Element& e = *again->child(static_cast<std::size_t>(i));
        EXPECT_EQ(e.tag, (i % 2 ? "{urn:x}e" : "e") + std::to_string(i % 3000)) << i;
        EXPECT_EQ(e.get("{urn:x}s"), value(i % 40)) << i;
    }
    EXPECT_EQ(xml::serialize(*again), written);
}

// Additions write an element many times over with one value changing: each comes out as the
// element with that value would, an escaped value included, under the tree's own prefixes.
TEST(XmlTree, AddedElementsWrittenWithOneValueChanging) {
    struct Marks final : xml::Additions {
        std::unique_ptr<xml::Element> shapes = xml::parse(
            "<s xmlns:q=\"urn:q\"><q:mark q:id=\"\" kind=\"k\"/><q:run><q:prop q:v=\"x\"/><q:ref q:id=\"\"/></q:run>"
            "<q:plain/></s>");
        std::vector<std::string> values{"1", "22", "a<&\"b", "", "22"};
        xml::Name tag() const override { return xml::Name("{urn:q}p"); }
        const xml::Element& names() const override { return *shapes; }
        const void* find(const xml::Element& parent) const override { return parent.size() ? this : nullptr; }
        void write(const void*, std::size_t at, std::size_t count, Writer& out) const override {
            if (at != count) return;
            const xml::Element& mark = *shapes->child(0);
            const xml::Element& run = *shapes->child(1);
            for (const std::string& v : values) {
                out.element(mark, mark, xml::Name("{urn:q}id"), v);
                out.element(run, *run.child(1), xml::Name("{urn:q}id"), v);
            }
            // No such attribute on the holder: the element as it stands.
            out.element(*shapes->child(2), *shapes->child(2), xml::Name("{urn:q}id"), "9");
        }
    } marks;
    auto root = xml::parse("<d xmlns:n=\"urn:q\"><n:p><n:t/></n:p><n:p/></d>");
    xml::WriteOptions o;
    o.additions = &marks;
    std::string want = "<d xmlns:n=\"urn:q\"><n:p><n:t/>";
    for (const std::string& v : marks.values) {
        const std::string id = xml::escape_attr(v);
        want += "<n:mark n:id=\"" + id + "\" kind=\"k\"/><n:run><n:prop n:v=\"x\"/><n:ref n:id=\"" + id + "\"/></n:run>";
    }
    want += "<n:plain/></n:p><n:p/></d>";
    EXPECT_EQ(xml::serialize(*root, o), want);
}

TEST(XmlTree, TextAcrossParsePiecesIsWhole) {
    // Longer than one piece fed to the parser, with multi-byte characters over the boundaries.
    std::string body;
    while (body.size() < 300'000) body += "中文&amp;x";
    auto root = xml::parse("<a>" + body + "<b/>" + body + "</a>");
    std::string want;
    while (want.size() < 300'000 - 2) want += "中文&x";
    EXPECT_EQ(root->text.size(), root->child(0)->tail().size());
    EXPECT_EQ(root->text, root->child(0)->tail());
    EXPECT_EQ(root->text.substr(0, 14), "中文&x中文");
    EXPECT_THROW(xml::parse("<a>" + body + "\xff</a>"), Error);
}

TEST(XmlTree, PiecesOfAnySizeParseAsTheWholeText) {
    const std::string doc = "<a xmlns:w=\"urn:w\" k=\"值\"><w:b>中文 ü 𝄞</w:b>尾 tail<c/></a>";
    const std::string want = xml::serialize(*xml::parse(doc));
    auto in_pieces = [](const std::string& text, std::size_t size) {
        xml::PieceParser p;
        for (std::size_t pos = 0; pos < text.size(); pos += size) p.feed(std::string_view(text).substr(pos, size));
        return p.finish();
    };
    // Cut everywhere, through every multi-byte sequence.
    for (std::size_t size = 1; size <= 5; ++size) EXPECT_EQ(xml::serialize(*in_pieces(doc, size)), want) << size;

    // Whatever the cut, the text's encoding is judged before its markup, as a whole text is.
    const std::vector<std::pair<std::string, std::string>> said = {
        {"<a></b>" + std::string(70'000, ' ') + "\xff", "不是有效的 UTF-8 文本"},
        {"<a>\xe4\xb8", "不是有效的 UTF-8 文本"},
        // Every ill-formed sequence, wherever it stands, before or after a fault of the markup.
        {"<a>x\xc0\xafy</a>", "不是有效的 UTF-8 文本"},
        {"<a>\xed\xa0\x80</a>", "不是有效的 UTF-8 文本"},
        {"<a>\xf4\x90\x80\x80</a>", "不是有效的 UTF-8 文本"},
        {"<a>\xe0\x80\x80</a>", "不是有效的 UTF-8 文本"},
        {"<a>\xf0\x80\x80\x80</a>", "不是有效的 UTF-8 文本"},
        {"<a>\x80</a>", "不是有效的 UTF-8 文本"},
        {"<a>\xe4\xb8x</a>", "不是有效的 UTF-8 文本"},
        {"<a k=\"\xff\"/>", "不是有效的 UTF-8 文本"},
        {"<a><!-- \xc1\x81 --></a>", "不是有效的 UTF-8 文本"},
        {"<a><![CDATA[\xf8\x88\x80\x80\x80]]></a>", "不是有效的 UTF-8 文本"},
        {"<a><?pi \xfe?></a>", "不是有效的 UTF-8 文本"},
        {"<a\xc3/>", "不是有效的 UTF-8 文本"},
        {"<a>\xff</b>", "不是有效的 UTF-8 文本"},
        {"<a/>\xe4", "不是有效的 UTF-8 文本"},
        {"<a/>\xe4\xb8\xad", "第 1 行：根元素之后还有内容"},
        {"<a>\xef\xbf\xbf</a>", "第 1 行：有不合法的字符或标记"},
        {"<a></b>", "第 1 行：开始标签与结束标签不匹配"},
        {"", "第 1 行：没有任何元素"},
    };
    for (const auto& [text, where] : said) {
        for (std::size_t size : {std::size_t(1), std::size_t(2), std::size_t(65536)}) {
            try {
                in_pieces(text, size);
                ADD_FAILURE() << "parsed: " << text.substr(0, 20);
            } catch (const xml::ParseError& e) {
                EXPECT_EQ(e.where(), where) << text.substr(0, 20) << " in pieces of " << size;
            }
        }
    }
}

TEST(ZipPackage, EntriesAreReadInPieces) {
    test::TempDir tmp;
    std::string content;
    while (content.size() < 200'000) content += "数据 " + std::to_string(content.size());
    vlm::zip::Archive z(test::write_package(tmp.file("p.zip"), {{"a.txt", content}}));
    std::string got;
    std::size_t pieces = 0;
    EXPECT_TRUE(z.read_pieces("a.txt", [&](std::string_view piece) {
        got += piece;
        ++pieces;
    }));
    EXPECT_EQ(got, content);
    EXPECT_GT(pieces, 1u);
    EXPECT_FALSE(z.read_pieces("b.txt", [](std::string_view) { FAIL(); }));
}

TEST(ZipPackage, ReadsFromAnotherThreadWhileTheArchiveIsCopiedGetWhatItHolds) {
    test::TempDir tmp;
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 0; i < 8; ++i) {
        std::string content;
        while (content.size() < 300'000) content += "条目 " + std::to_string(i) + " " + std::to_string(content.size());
        entries.emplace_back("e" + std::to_string(i) + ".txt", content);
    }
    const vlm::zip::Archive z(test::write_package(tmp.file("p.zip"), entries));
    std::atomic<bool> copied{false};
    std::size_t wrong = 0, reads = 0;
    std::thread reader([&] {
        // One handle serves both: unguarded, their seeks and reads would interleave.
        do {
            for (const auto& [name, content] : entries) {
                std::string got;
                try {
                    z.read_pieces(name, [&](std::string_view piece) { got += piece; });
                } catch (const Error&) {
                }
                wrong += got != content;
                ++reads;
            }
        } while (!copied.load());
    });
    for (int round = 0; round < 3; ++round) vlm::zip::write_copy(z, tmp.file("copy.zip"), {});
    copied = true;
    reader.join();
    EXPECT_EQ(wrong, 0u);
    EXPECT_GE(reads, entries.size());
    const vlm::zip::Archive copy(tmp.file("copy.zip"));
    for (const auto& [name, content] : entries) EXPECT_EQ(copy.read(name), content);
}

namespace {

// Text that deflates like a part: repeated markup with varying words, Chinese among them.
std::string part_like_text(std::size_t size) {
    std::string s;
    std::uint32_t x = 12345;
    while (s.size() < size) {
        x = x * 1103515245u + 12345u;
        s += "<w:p><w:r><w:t>段落 " + std::to_string(x % 100'000) + (x & 0x100 ? " 正文" : " text") + "</w:t></w:r></w:p>";
    }
    return s;
}

// The compressed bytes of the first entry of a package file, from its local header.
std::string first_entry_compressed(const std::string& package) {
    auto u16 = [&](std::size_t at) { return std::size_t(std::uint8_t(package[at])) | std::size_t(std::uint8_t(package[at + 1])) << 8; };
    auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    EXPECT_EQ(package.compare(0, 4, "PK\x03\x04"), 0);
    return package.substr(30 + u16(26) + u16(28), u32(18));
}

std::string deflate_in_one_pass(const std::string& text) {
    z_stream zs{};
    EXPECT_EQ(deflateInit2(&zs, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&zs, text.size()), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    zs.avail_in = static_cast<uInt>(text.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

}  // namespace

TEST(ZipPackage, ProducedEntriesAreOneStreamWhateverPiecesTheyCameIn) {
    // Pieces of every size, from one byte to more than a block, in an order that crosses block
    // boundaries anywhere; the same text again in one piece.
    const std::string text = part_like_text(3'000'000);
    const std::size_t sizes[] = {1, 7, 4096, 65536, 300'000, 13, 200'000};
    auto in_pieces = [&](std::string_view t) {
        return [t, &sizes](const vlm::zip::Sink& sink) {
            std::size_t at = 0, k = 0;
            while (at < t.size()) {
                const std::size_t n = std::min(sizes[k++ % 7], t.size() - at);
                sink(t.substr(at, n));
                at += n;
            }
        };
    };
    test::TempDir tmp;
    const std::string p = tmp.file("p.zip"), whole = tmp.file("whole.zip"), small = tmp.file("small.zip");
    vlm::zip::write_new_produced(p, {{"word/document.xml", {}, in_pieces(text)},
                                     {"empty.xml", {}, [](const vlm::zip::Sink&) {}},
                                     {"b.txt", "plain", {}}});
    vlm::zip::write_new_produced(whole, {{"word/document.xml", {}, [&](const vlm::zip::Sink& sink) { sink(text); }}});
    const std::string deflated = first_entry_compressed(test::read_file(p));
    EXPECT_TRUE(first_entry_compressed(test::read_file(whole)) == deflated);
    // Each block is deflated knowing the text before it, so the stream is hardly longer.
    EXPECT_LE(deflated.size(), deflate_in_one_pass(text).size() * 101 / 100);
    vlm::zip::Archive z(p);
    EXPECT_EQ(z.read("word/document.xml"), text);
    EXPECT_EQ(z.read("empty.xml"), "");
    EXPECT_EQ(z.read("b.txt"), "plain");
    // A text of less than a block is zlib's one pass.
    const std::string_view part = std::string_view(text).substr(0, 100'000);
    vlm::zip::write_new_produced(small, {{"word/document.xml", {}, in_pieces(part)}});
    EXPECT_TRUE(first_entry_compressed(test::read_file(small)) == deflate_in_one_pass(std::string(part)));
}

TEST(ZipPackage, AProducerThatFailsMidwayEndsTheWriteWithItsError) {
    const std::string text = part_like_text(2'000'000);
    // Fails before its first piece, inside the first chunk, and with chunks queued and deflating.
    for (std::size_t fail_at : {std::size_t(0), std::size_t(100'000), std::size_t(1'500'000)}) {
        for (bool out_of_memory : {false, true}) {
            SCOPED_TRACE(std::to_string(fail_at) + (out_of_memory ? " bad_alloc" : " Error"));
            test::TempDir tmp;
            const std::string src = test::write_package(tmp.file("src.docx"), {{"word/document.xml", "<a/>"}});
            auto produce = [&](const vlm::zip::Sink& sink) {
                for (std::size_t at = 0; at < text.size(); at += 65536) {
                    if (at >= fail_at) {
                        if (out_of_memory) throw std::bad_alloc();
                        throw Error("停在 " + std::to_string(at));
                    }
                    sink(std::string_view(text).substr(at, 65536));
                }
            };
            for (bool copy : {false, true}) {
                const std::string dst = tmp.file("out.docx");
                try {
                    if (copy) vlm::zip::write_copy(src, dst, {{"word/document.xml", {}, produce}});
                    // An entry before it may still be deflating when it fails.
                    else vlm::zip::write_new_produced(dst, {{"first.xml", {}, [&](const vlm::zip::Sink& sink) { sink(text); }},
                                                            {"word/document.xml", {}, produce}});
                    ADD_FAILURE() << "written";
                } catch (const std::bad_alloc&) {
                    EXPECT_TRUE(out_of_memory);
                } catch (const Error& e) {
                    EXPECT_FALSE(out_of_memory);
                    EXPECT_EQ(std::string(e.what()), "停在 " + std::to_string((fail_at + 65535) / 65536 * 65536));
                }
                EXPECT_FALSE(fileio::exists(dst));
            }
            // Nothing is left beside the source, not even a temporary file.
            std::size_t files = 0;
            for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(tmp.path())) ++files;
            EXPECT_EQ(files, 1u);
        }
    }
}

namespace {

// A main part of `paras` paragraphs whose middle one is `middle`, with `before` between the
// root's start tag and the body, `after` between the body and the root's end tag.
std::string body_part(std::size_t paras, const std::string& middle, const std::string& before = "",
                      const std::string& after = "") {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<w:document xmlns:w=\"" + W + "\">" + before + "<w:body>";
    for (std::size_t i = 0; i < paras; ++i) {
        if (i == paras / 2) s += middle;
        s += "<w:p><w:pPr><w:jc w:val=\"both\"/></w:pPr><w:r><w:t xml:space=\"preserve\">段落 " + std::to_string(i) +
             " 正文</w:t></w:r></w:p>";
    }
    return s + "<w:sectPr/></w:body>" + after + "</w:document>";
}

struct HalvesRead {
    std::unique_ptr<xml::Element> root;
    bool in_halves = false;
};

HalvesRead read_in_halves(const std::string& text, std::size_t piece, const xml::ParseLimits& limits = {}) {
    xml::QuickParser p(text.size(), limits, xml::QuickParser::Split::always);
    for (std::size_t pos = 0; pos < text.size(); pos += piece) p.feed(std::string_view(text).substr(pos, piece));
    HalvesRead r;
    r.root = p.finish();
    r.in_halves = r.root && p.read_in_halves();
    return r;
}

// The parse with Expat's own namespace processing, which the quick parse must agree with.
std::unique_ptr<xml::Element> exact_parse(std::string_view text, const xml::ParseLimits& limits = {}) {
    xml::PieceParser p(limits);
    p.feed(text);
    return p.finish();
}

std::string decls_of(const xml::Element& root) {
    std::string s;
    for (const auto& d : root.nsdecls()) s += d.prefix + "=" + d.uri + ";";
    return s;
}

}  // namespace

TEST(XmlHalves, ATextReadInHalvesIsTheTreeOfTheWholeText) {
    auto rep = [](const std::string& s, int n) {
        std::string out;
        while (n-- > 0) out += s;
        return out;
    };
    // Each middle below spans the byte where the cut is looked for from, so the cut has to pass it.
    const std::string para = "<w:p><w:r><w:t>格</w:t></w:r></w:p>";
    const std::string table = "<w:tbl>" + rep("<w:tr><w:tc>" + para + "<w:p/></w:tc></w:tr>", 30) + "</w:tbl>";
    enum Read { halves, whole, left_to_expat };  // how the quick parse reads it
    struct Case {
        const char* what;
        std::string text;
        Read read;
    };
    const std::vector<Case> cases = {
        {"a plain body", body_part(400, ""), halves},
        {"declarations in both halves and tails after the body",
         body_part(40, "<w:p xmlns:x=\"urn:x\"><x:y x:k=\"1\"/></w:p>", "<w:background w:color=\"FFFFFF\"><w:x/></w:background>",
                   "\n<w:after xmlns:z=\"urn:z\">尾</w:after>\n") +
             "\n<!-- 结尾 -->\n",
         halves},
        {"a table across the middle", body_part(60, table), halves},
        {"a comment across the middle", body_part(60, "<!-- " + rep(para + "<w:p x=\"1\">", 40) + " -->"), halves},
        {"a CDATA section across the middle", body_part(60, "<w:p><w:r><w:t><![CDATA[" + rep("</w:t></w:r></w:p>" + para, 40) + "]]></w:t></w:r></w:p>"), halves},
        {"a processing instruction across the middle", body_part(60, "<?pi " + rep(para + "<w:p>", 50) + "?>"), halves},
        {"values holding '>' and quotes across the middle",
         body_part(60, "<w:p w:a='x\"" + rep(">\"/>", 300) + "' w:b=\"'" + rep("/>'>", 300) + "\"/>"), halves},
        {"blanks between the body's children", [] {
             std::string s = body_part(200, "");
             for (std::size_t at = 0; (at = s.find("</w:p><", at)) != std::string::npos; at += 7) s.insert(at + 6, "\n");
             return s;
         }(),
         whole},
        {"a document type declaration", [] {
             std::string s = body_part(200, "");
             return s.insert(s.find("?>") + 2, "<!DOCTYPE w:document>");
         }(),
         left_to_expat},
        {"no element at depth two", "<a>" + std::string(2000, 'x') + "<b/><c/><d/></a>", whole},
    };
    for (const Case& c : cases) {
        std::unique_ptr<xml::Element> exact;
        ASSERT_NO_THROW(exact = exact_parse(c.text)) << c.what;
        EXPECT_EQ(xml::serialize(*xml::parse(c.text)), xml::serialize(*exact)) << c.what;
        for (std::size_t piece : {std::size_t(1), std::size_t(7), std::size_t(4096), c.text.size()}) {
            HalvesRead r = read_in_halves(c.text, piece);
            if (c.read == left_to_expat) {
                EXPECT_FALSE(r.root) << c.what;
                continue;
            }
            ASSERT_TRUE(r.root) << c.what << " in pieces of " << piece;
            EXPECT_EQ(r.in_halves, c.read == halves) << c.what << " in pieces of " << piece;
            EXPECT_EQ(xml::serialize(*r.root), xml::serialize(*exact)) << c.what << " in pieces of " << piece;
            EXPECT_EQ(decls_of(*r.root), decls_of(*exact)) << c.what;
        }
    }
    // The joined tree's parents and tails are those of one tree.
    const std::string text = body_part(40, "", "", "<w:after/>");
    HalvesRead r = read_in_halves(text, 100);
    ASSERT_TRUE(r.in_halves);
    const xml::Element* body = r.root->find("{" + W + "}body");
    ASSERT_TRUE(body);
    EXPECT_EQ(body->size(), 41u);
    for (const auto& p : body->children()) EXPECT_EQ(p->parent(), body);
    EXPECT_EQ(r.root->child(1)->parent(), r.root.get());
    EXPECT_EQ(body->child(30)->find_desc("{" + W + "}t")->text, "段落 30 正文");
}

TEST(XmlHalves, AFaultOrALimitAnywhereLeavesTheTextToTheWholeParse) {
    const std::string good = body_part(400, "");
    const std::size_t late = good.size() * 3 / 4, early = good.size() / 4;
    auto with = [&](std::size_t at, const std::string& what) {
        std::string s = good;
        return s.insert(s.find("<w:p>", at), what);
    };
    const std::vector<std::pair<const char*, std::string>> faults = {
        {"a mismatched tag early", with(early, "<w:x></w:y>")},
        {"a mismatched tag late", with(late, "<w:x></w:y>")},
        {"bad UTF-8 late", with(late, "<w:t>\xff</w:t>")},
        {"an unbound prefix late", with(late, "<q:p/>")},
        {"junk after the root", good + "<w:more/>"},
        {"the text cut short", good.substr(0, good.size() - 20)},
        {"an unclosed comment late", with(late, "<!-- ")},
    };
    for (const auto& [what, text] : faults) {
        EXPECT_THROW(xml::parse(text), xml::ParseError) << what;
        for (std::size_t piece : {std::size_t(13), std::size_t(65536)}) EXPECT_FALSE(read_in_halves(text, piece).root) << what;
    }
    // Each half within the limit, the whole text past it.
    const std::size_t elements = xml::parse(good)->iter().size();
    xml::ParseLimits limits;
    limits.max_elements = elements - 1;
    EXPECT_THROW(xml::parse(good, limits), xml::ParseError);
    EXPECT_FALSE(read_in_halves(good, 4096, limits).root);
    limits.max_elements = elements;
    EXPECT_TRUE(read_in_halves(good, 4096, limits).in_halves);

    // Dropped halfway, as when the archive turns out damaged, it stops its thread.
    for (std::size_t upto : {early, late}) {
        xml::QuickParser p(good.size(), {}, xml::QuickParser::Split::always);
        p.feed(std::string_view(good).substr(0, upto));
    }
}

// The quick parse reads a text whole, resolving prefixes itself.
std::unique_ptr<xml::Element> quick_parse(std::string_view text) {
    xml::QuickParser p(text.size(), {}, xml::QuickParser::Split::never);
    p.feed(text);
    return p.finish();
}

TEST(XmlQuick, PrefixesResolvedHereNameWhatExpatNames) {
    const std::vector<std::pair<const char*, std::string>> texts = {
        {"a prefix bound again inside and back after",
         "<r xmlns:a=\"urn:1\"><a:x a:k=\"1\"/><e xmlns:a=\"urn:2\"><a:x a:k=\"2\"/></e><a:x a:k=\"3\"/></r>"},
        {"a default namespace, taken away and back",
         "<r xmlns=\"urn:d\"><x k=\"1\"/><y xmlns=\"\"><x/></y><x/></r>"},
        {"a prefix bound only inside one element", "<r><e xmlns:p=\"urn:p\"><p:x/></e><e xmlns:p=\"urn:q\"><p:x/></e></r>"},
        {"the same binding declared again", "<r xmlns:a=\"urn:1\"><a:e xmlns:a=\"urn:1\"><a:x/></a:e><a:x/></r>"},
        {"xml:space and unprefixed attributes", "<w:t xmlns:w=\"urn:w\" xml:space=\"preserve\" w:val=\"1\" val=\"2\">a b</w:t>"},
        {"two prefixes of one namespace on distinct attributes",
         "<r xmlns:a=\"urn:1\" xmlns:b=\"urn:1\"><e a:k=\"1\" b:j=\"2\"/></r>"},
        {"a prefix and the default bound to one namespace", "<r xmlns=\"urn:d\" xmlns:d=\"urn:d\"><d:x/><x/></r>"},
    };
    for (const auto& [what, text] : texts) {
        const std::unique_ptr<xml::Element> quick = quick_parse(text), exact = exact_parse(text);
        ASSERT_TRUE(quick) << what;
        EXPECT_EQ(xml::serialize(*quick), xml::serialize(*exact)) << what;
        EXPECT_EQ(decls_of(*quick), decls_of(*exact)) << what;
        std::vector<std::string> a, b;
        for (const xml::Element* e : quick->iter()) {
            a.push_back(e->tag);
            for (const auto& [k, v] : e->attrib) a.push_back(std::string(k) + "=" + std::string(v.view()));
        }
        for (const xml::Element* e : exact->iter()) {
            b.push_back(e->tag);
            for (const auto& [k, v] : e->attrib) b.push_back(std::string(k) + "=" + std::string(v.view()));
        }
        EXPECT_EQ(a, b) << what;
    }
    // A picture binds its prefixes on its own element; a thesis of many pictures binds them again
    // more often than the names a part may have, yet names nothing new.
    std::string pictures = "<r>";
    for (int i = 0; i < 30'000; ++i) pictures += "<a:graphic xmlns:a=\"urn:a\"><a:data a:uri=\"u\"/></a:graphic>";
    pictures += "</r>";
    EXPECT_TRUE(quick_parse(pictures));
}

TEST(XmlQuick, WhatOnlyExpatsNamespaceProcessingJudgesIsLeftToIt) {
    const std::vector<std::pair<const char*, std::string>> texts = {
        {"an unbound element prefix", "<r><q:x/></r>"},
        {"an unbound attribute prefix", "<r q:k=\"1\"/>"},
        {"a prefix bound only in a sibling", "<r><e xmlns:p=\"urn:p\"/><p:x/></r>"},
        {"a prefix undeclared", "<r xmlns:p=\"urn:p\"><e xmlns:p=\"\"/></r>"},
        {"xml bound elsewhere", "<r xmlns:xml=\"urn:x\"/>"},
        {"xmlns declared", "<r xmlns:xmlns=\"urn:x\"/>"},
        {"the xmlns namespace bound", "<r xmlns:p=\"http://www.w3.org/2000/xmlns/\"/>"},
        {"the xml namespace as the default", "<r xmlns=\"http://www.w3.org/XML/1998/namespace\"/>"},
        {"two colons in a name", "<r xmlns:a=\"urn:1\"><a:b:c/></r>"},
        {"a digit after the colon", "<r xmlns:a=\"urn:1\"><a:1/></r>"},
        {"a name that starts with a colon", "<:r/>"},
        {"an empty declared prefix", "<r xmlns:=\"urn:1\"/>"},
        {"one attribute by two prefixes", "<r xmlns:a=\"urn:1\" xmlns:b=\"urn:1\"><e a:k=\"1\" b:k=\"2\"/></r>"},
        {"a colon in a processing instruction's target", "<r><?a:b x?></r>"},
        {"a document type", "<!DOCTYPE r><r/>"},
        {"an entity named with a colon", "<r>&a:b;</r>"},
    };
    for (const auto& [what, text] : texts) {
        EXPECT_FALSE(quick_parse(text)) << what;
        std::string exact_error, error;
        try {
            exact_parse(text);
        } catch (const xml::ParseError& e) {
            exact_error = e.what();
        }
        try {
            xml::parse(text);
        } catch (const xml::ParseError& e) {
            error = e.what();
        }
        EXPECT_EQ(error, exact_error) << what;
    }
}
