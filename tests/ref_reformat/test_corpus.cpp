// The real theses and templates of the corpus: lists found, entry texts kept, every change commented,
// and the copy opens in an office program.
#include "tests/ref_reformat/fixture.hpp"
#include "vlm_app/core/ref_reformat/detail.hpp"
#include "tests/support/office.hpp"
#include "vlm_app/core/docxutils/comments.hpp"
#include "vlm_app/platform/fileio.hpp"
#include "vlm_app/platform/text.hpp"
#include "vlm_app/platform/zip.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <set>

namespace vlm::ref_reformat {
namespace {

using docxutils::w;

using test::office_skipped;

std::vector<ReferenceEntry> entries_of(const std::string& docx) {
    auto pkg = docxutils::load(docx);
    auto styles = docxutils::load_styles(docx);
    const RegionContext ctx = region_context(pkg, &styles);
    const auto records = docxutils::paragraphs(*pkg.root, &styles);
    return extract_refs(records, &ctx);
}

// What no normalisation may change: letters, digits and Chinese characters.
std::string words(std::string_view s) {
    std::u32string out;
    for (char32_t c : text::to_u32(s))
        if (text::is_digit(c) || text::is_cjk(c) || (c < 0x80 && std::isalpha(static_cast<int>(c)))) out += c;
    return text::to_utf8(out);
}

// What normalisation may change: white space and full stops.
std::string content(std::string_view s) {
    std::u32string out;
    for (char32_t c : text::to_u32(s))
        if (!text::is_space(c) && c != U'.' && c != U'。' && c != U'．') out += c;
    return text::to_utf8(out);
}

// New comment ids anchored on each paragraph, for ids above `last_old`.
std::vector<std::set<long long>> new_anchors(const std::string& docx, long long last_old) {
    std::vector<std::set<long long>> out;
    auto root = test::refs::document_of(docx);
    for (const xml::Element* p : root->iter(w("p"))) {
        std::set<long long> ids;
        for (const xml::Element* s : p->descendants(w("commentRangeStart"))) {
            auto id = text::parse_int(s->get_or(w("id"), ""));
            if (id && *id > last_old) ids.insert(*id);
        }
        out.push_back(ids);
    }
    return out;
}

TEST(Corpus, NumberedListsKeepEveryEntryTextAndCommentEveryChange) {
    VLM_NEEDS_CORPUS();
    test::TempDir dir;
    int with_lists = 0;
    std::set<std::string> found;  // corpus numbers of the documents with a list
    // Copies opened in the office program at the end, all in one start.
    struct Copy {
        std::string path;
        std::vector<std::string> changed_texts;
        std::size_t comments;
    };
    std::vector<Copy> copies;
    for (const auto& src : test::corpus_files()) {
        if (!text::ends_with(src, ".docx")) continue;
        SCOPED_TRACE(src);
        const std::string dst = dir.file("out_" + fileio::basename(src));
        const auto before = entries_of(src);
        auto r = test::run_bin("ref-reformat", {src, "-o", dst});
        ASSERT_EQ(r.status, 0) << r.err;
        if (before.empty()) {
            EXPECT_EQ(r.out, NO_REFERENCES + "\n");
            EXPECT_FALSE(fileio::exists(dst));
            continue;
        }
        ++with_lists;
        found.insert(fileio::basename(src).substr(0, 2));
        ASSERT_TRUE(fileio::exists(dst));

        const auto after = entries_of(dst);
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t i = 0; i < before.size(); ++i) {
            EXPECT_EQ(after[i].num, before[i].num);
            EXPECT_EQ(content(after[i].raw), content(before[i].raw)) << before[i].raw;
            EXPECT_EQ(after[i].continued, before[i].continued);
            EXPECT_EQ(after[i].auto_numbered, before[i].auto_numbered);
        }

        // Only entry paragraphs change, and each changed one carries one of the new comments.
        long long last_old = -1;
        {
            zip::Archive z(src);
            last_old = docxutils::max_comment_id(z);
        }
        const auto old_texts = test::refs::para_texts(src), new_texts = test::refs::para_texts(dst);
        ASSERT_EQ(old_texts.size(), new_texts.size());
        const auto anchors = new_anchors(dst, last_old);
        std::size_t changed = 0, anchored = 0;
        for (std::size_t i = 0; i < old_texts.size(); ++i) {
            anchored += anchors[i].size();
            EXPECT_EQ(words(new_texts[i]), words(old_texts[i]));
            if (old_texts[i] == new_texts[i]) continue;
            ++changed;
            EXPECT_EQ(anchors[i].size(), 1u) << new_texts[i];
        }
        EXPECT_GT(changed + anchored, 0u);  // a list in order may only carry held entries
        zip::Archive out(dst);
        auto comments = xml::parse(*out.read("word/comments.xml"));
        std::size_t ours = 0;
        for (const auto& c : comments->children())
            if (c->get(w("author")) == COMMENT_AUTHOR) ++ours;
        EXPECT_EQ(ours, anchored);

        if (office_skipped()) continue;
        std::vector<std::string> changed_texts;
        for (std::size_t i = 0; i < new_texts.size(); ++i)
            if (old_texts[i] != new_texts[i]) changed_texts.push_back(text::strip(new_texts[i]));
        copies.push_back({dst, changed_texts, ours});
    }
    if (!copies.empty()) {
        std::vector<std::string> paths;
        for (const auto& c : copies) paths.push_back(c.path);
        const auto texts = test::convert_all_with_office(paths, "txt:Text", dir.path());
        // The office program reads every new comment as a comment.
        const auto odts = test::convert_all_with_office(paths, "odt", dir.path());
        for (std::size_t k = 0; k < copies.size(); ++k) {
            SCOPED_TRACE(copies[k].path);
            ASSERT_TRUE(texts[k]) << "LibreOffice could not open " << copies[k].path;
            const std::string converted = test::read_file(*texts[k]);
            // A tab between the number and the entry shows in the export, not in the text elements.
            const std::string flat = text::remove_spaces(converted);
            for (const auto& t : copies[k].changed_texts)
                EXPECT_NE(flat.find(text::remove_spaces(t)), std::string::npos) << t;
            ASSERT_TRUE(odts[k]);
            const std::string odt_xml = *zip::Archive(*odts[k]).read("content.xml");
            std::size_t notes = 0;
            for (const char* tag : {"<office:annotation>", "<office:annotation "})
                for (std::size_t at = odt_xml.find(tag); at != std::string::npos; at = odt_xml.find(tag, at + 1))
                    ++notes;
            EXPECT_GE(notes, copies[k].comments);
        }
    }
    // The theses whose lists Word numbers (18, 21, 30) are found with the typed ones.
    EXPECT_GE(with_lists, 4);
    for (const char* n : {"18", "21", "30"}) EXPECT_TRUE(found.count(n)) << n;
}

// The notes that templates put after their lists are no part of the last entry, and a list in the
// author-year system gets one notice in place of a warning per entry.
TEST(Corpus, NotesAfterTheListAndListsInAnotherSystem) {
    VLM_NEEDS_CORPUS();
    struct Case {
        const char* file;
        std::size_t entries;
        const char* last_ends;
    };
    for (const Case& c : {Case{"03-sjtu-bachelor-template.docx", 9, "200112190019.html."},
                          Case{"29-xupt-bachelor-template.docx", 9, "Geneva:WHO,1970."}}) {
        SCOPED_TRACE(c.file);
        const auto refs = entries_of(test::corpus(c.file));
        ASSERT_EQ(refs.size(), c.entries);
        EXPECT_EQ(refs.back().continued, 0);
        EXPECT_TRUE(text::ends_with(refs.back().raw, c.last_ends)) << refs.back().raw;
        EXPECT_FALSE(reformat(refs).back().warn);
    }
    const auto fudan = entries_of(test::corpus("21-fudan-bachelor-thesis-2023.docx"));
    ASSERT_EQ(fudan.size(), 35u);
    EXPECT_EQ(_other_system(fudan), AUTHOR_YEAR_SYSTEM);
    for (const auto& r : reformat(fudan)) {
        EXPECT_FALSE(r.warn) << r.num;
        EXPECT_EQ(detail::without_number_prefix(r.new_), text::strip(r.old)) << r.num;
    }
}

}  // namespace
}  // namespace vlm::ref_reformat
