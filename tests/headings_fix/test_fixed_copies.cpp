// Real theses fixed with another school's profile, then checked and annotated with the same
// profile: the corrected copy passes the check it was corrected for, and the annotated copy
// comments only on what differs.
#include "tests/support/copy_checks.hpp"
#include "tests/support/fixture.hpp"
#include "vlm_app/core/docxutils/comments.hpp"
#include "vlm_app/core/docxutils/effective.hpp"
#include "vlm_app/core/docxutils/package.hpp"
#include "vlm_app/core/docxutils/readers.hpp"
#include "vlm_app/core/docxutils/sizes.hpp"
#include "vlm_app/platform/json.hpp"
#include "vlm_app/platform/text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace vlm::test::fixed_copies {

using docxutils::w;

struct Row {
    std::string thesis, tmpl;
    std::string profile, fixed, annotated;
    std::string name() const { return thesis.substr(0, 6) + " / " + tmpl.substr(0, 7); }
};

// A finding on body text or headings that the fixer mends: the template's levels, and the marks
// of the body.
bool mendable(const std::string& f) {
    for (const char* lead : {"一级标题", "二级标题", "三级标题", "正文"})
        if (f.rfind(lead, 0) == 0 && (f.find("（模板）") != std::string::npos || f.find("模板要求") != std::string::npos))
            return true;
    return f.rfind("中文正文检测到", 0) == 0;
}

// A finding's kind: its text up to the first count or measure.
std::string kind_of(const std::string& f) { return f.substr(0, f.find_first_of("0123456789")); }

class FixedCopies : public ::testing::Test {
protected:
    // The six fixes and six annotations run once for every test of the suite.
    static void SetUpTestSuite() {
        dir_ = std::make_unique<TempDir>();
        for (const char* tmpl : {"23-dlnu-master-template-2023.docx", "29-xupt-bachelor-template.docx"}) {
            const std::string prof = dir_->file(std::string(tmpl) + ".json");
            RunResult pr = run_bin("format-profile", {corpus(tmpl), "-o", prof});
            ASSERT_EQ(pr.status, 0) << pr.err;
            for (const char* thesis : {"18-szu-thesis-reviewed-12comments.docx", "21-fudan-bachelor-thesis-2023.docx",
                                       "30-xupt-bachelor-thesis-filled.docx"}) {
                Row row{thesis, tmpl, prof, dir_->file(std::string(thesis) + "." + tmpl + ".fixed.docx"),
                        dir_->file(std::string(thesis) + "." + tmpl + ".annotated.docx")};
                RunResult f = run_bin("headings-fix", {corpus(thesis), row.fixed, "--profile", prof});
                ASSERT_EQ(f.status, 0) << f.err;
                RunResult a = run_bin("headings-fix", {corpus(thesis), row.annotated, "--profile", prof, "--no-modify"});
                ASSERT_EQ(a.status, 0) << a.err;
                rows_.push_back(row);
            }
        }
    }
    static void TearDownTestSuite() {
        rows_.clear();
        dir_.reset();
    }
    static inline std::unique_ptr<TempDir> dir_;
    static inline std::vector<Row> rows_;
};

// What is left, and why the fixer cannot mend it yet, by thesis, profile and the finding's start.
struct Left {
    const char* thesis;
    const char* tmpl;
    const char* finding;
    const char* why;
};
// None at present: every finding the fixer could mend is mended.
const std::vector<Left> LEFT = {};

const Left* left_for(const Row& row, const std::string& f) {
    for (const Left& l : LEFT)
        if (row.thesis.rfind(l.thesis, 0) == 0 && row.tmpl.rfind(l.tmpl, 0) == 0 && f.rfind(l.finding, 0) == 0) return &l;
    return nullptr;
}

TEST_F(FixedCopies, TheCheckFindsNothingTheFixerCouldMendAndNothingNew) {
    VLM_NEEDS_CORPUS();
    std::set<const Left*> used;
    for (const Row& row : rows_) {
        SCOPED_TRACE(row.name());
        const std::vector<std::string> before = checker_findings(corpus(row.thesis), row.profile);
        const std::vector<std::string> after = checker_findings(row.fixed, row.profile);
        for (const std::string& f : after) {
            const Left* left = left_for(row, f);
            if (mendable(f) && !left) ADD_FAILURE() << "left: " << f;
            if (left) {
                used.insert(left);
                continue;
            }
            EXPECT_TRUE(std::any_of(before.begin(), before.end(), [&](const std::string& b) { return kind_of(b) == kind_of(f); }))
                << "new: " << f;
        }
    }
    // An allowance no run needs any more would hide the fault coming back.
    for (const Left& l : LEFT) EXPECT_TRUE(used.count(&l)) << "no longer left: " << l.thesis << " " << l.finding;
}

// Our comments in an annotated copy, each with the paragraph it is anchored in.
struct Anchored {
    const xml::Element* para;
    std::string text;
};
std::vector<Anchored> our_comments(const docxutils::LoadedPackage& pkg) {
    std::map<std::string, std::string> texts;
    if (const xml::Element* comments = pkg.part("word/comments.xml"))
        for (const xml::Element* c : comments->iter(w("comment"))) {
            if (!text::starts_with(c->get(w("author")).value_or(""), docxutils::DEFAULT_COMMENT_AUTHOR)) continue;
            std::string t;
            for (const xml::Element* e : c->iter(w("t"))) t += e->text.view();
            texts[c->get(w("id")).value_or("")] = t;
        }
    std::vector<Anchored> out;
    for (const xml::Element* p : pkg.root->iter(w("p")))
        for (const xml::Element* ref : p->iter(w("commentRangeStart"))) {
            auto it = texts.find(ref->get(w("id")).value_or(""));
            if (it != texts.end()) out.push_back({p, it->second});
        }
    return out;
}

std::string joined_text(const xml::Element& p) {
    std::string t;
    for (const xml::Element* e : p.iter(w("t"))) t += e->text.view();
    return std::string(text::strip(t));
}

// The items of a body comment, 「字号 五号 → 小四」 each: property, shown, required.
struct Item {
    std::string property, shown, required;
};
std::vector<Item> items_of(const std::string& comment) {
    std::vector<Item> out;
    const std::string body = comment.substr(comment.find("：") + std::string("：").size());
    for (const std::string& part : text::split(body, "；")) {
        const std::size_t arrow = part.find(" → ");
        const std::size_t space = part.find(' ');
        if (arrow == std::string::npos || space >= arrow) {
            out.push_back({part, "", ""});
            continue;
        }
        out.push_back({part.substr(0, space), part.substr(space + 1, arrow - space - 1), part.substr(arrow + 5)});
    }
    return out;
}

TEST_F(FixedCopies, TheAnnotatedCopyCommentsOnlyOnWhatDiffers) {
    for (const Row& row : rows_) {
        SCOPED_TRACE(row.name());
        docxutils::LoadedPackage pkg = docxutils::load(row.annotated);
        const xml::Element* styles_part = pkg.part("word/styles.xml");
        ASSERT_TRUE(styles_part);
        const docxutils::StyleMap styles = docxutils::style_map(*styles_part);
        const docxutils::DocDefaults defs = docxutils::doc_defaults(pkg);
        std::size_t body_comments = 0;
        for (const Anchored& c : our_comments(pkg)) {
            EXPECT_FALSE(joined_text(*c.para).empty()) << "a comment on an empty paragraph: " << c.text;
            if (!text::starts_with(c.text, "正文格式：")) continue;
            ++body_comments;
            // What the paragraph shows, read from its first run that holds text.
            const docxutils::RunProps base = docxutils::paragraph_run_base(*c.para, styles, defs);
            docxutils::RunProps shown = base;
            // The paragraph's own runs: a text box anchored in it holds runs of its own paragraphs.
            auto own = [&](const xml::Element* r) {
                const xml::Element* up = r->parent();
                while (up && up->tag != w("p")) up = up->parent();
                return up == c.para;
            };
            for (const xml::Element* r : c.para->iter(w("r")))
                if (own(r) && r->find_desc(w("t"))) {
                    shown = docxutils::shown_rpr(*r, styles, base, defs.theme);
                    break;
                }
            for (const Item& item : items_of(c.text)) {
                SCOPED_TRACE(c.text + " at " + joined_text(*c.para).substr(0, 60));
                ASSERT_FALSE(item.required.empty()) << "names no difference";
                EXPECT_NE(item.shown, item.required);
                if (item.property == "字号") {
                    const auto sz = docxutils::size_half_points(item.shown);
                    const docxutils::Attr now = shown.get("sz");
                    if (sz && now) { EXPECT_EQ(std::to_string(*sz), *now); }
                }
                if (item.property == "中文字体") {
                    const docxutils::Attr now = shown.get("eastAsia");
                    if (now) { EXPECT_EQ(item.shown, *now); }
                }
            }
        }
        RecordProperty(row.name(), static_cast<int>(body_comments));
    }
}

}  // namespace vlm::test::fixed_copies
