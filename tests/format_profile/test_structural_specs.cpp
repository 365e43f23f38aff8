// Title and body specs of structural pages and of the reference list, taken from template
// paragraphs where the comments leave a category open.
#include "tests/format_profile/helpers.hpp"
#include "tests/support/fixture.hpp"
#include "vlm_app/core/format_profile/format_profile.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/xml.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vlm;
using namespace vlm::format_profile;
using namespace vlm::test::profile;

namespace {

// A paragraph recognisable by its direct size.
std::string sized(const std::string& text, int sz, const std::string& sid = "") {
    // Giving each paragraph its own size lets the expected result tell which paragraph a spec was
    // taken from.
    return para(text, sid, "<w:sz w:val=\"" + std::to_string(sz) + "\"/>");
}

// Coloured instruction text.
std::string hint(const std::string& text, int sz) {
    // The colour is what sets this apart from sized(). Tests give hints size 99, which appears in
    // no expected result, so a hint wrongly taken as a sample shows at once.
    return para(text, "", "<w:color w:val=\"0000FF\"/><w:sz w:val=\"" + std::to_string(sz) + "\"/>");
}

// The function under test edits the category map in place. Taking cats by value keeps those edits
// away from the caller's case data, and the edited copy is returned as text.
std::string run(const std::string& body, Json cats, const docxutils::StyleMap* styles = nullptr) {
    auto root = xml::parse(test::document_xml(body));
    _extract_structural_dual_specs(root.get(), cats, styles);
    return one_line(cats);
}

}  // namespace

// The style supplies only the centring and the paragraph only the size, so the abstract title's
// expected spec proves that both sources are combined.
TEST(StructuralSpecs, TitleAndBodyPairs) {
    docxutils::StyleMap styles;
    docxutils::StyleRecord centred;
    centred.pPr.jc = docxutils::AttrKey(std::in_place, "center");
    styles.set("T", centred);

    // The search for a body may cross other titles. From the abstract title it passes the hint,
    // the keywords label and the chapter heading to reach size 24, and the keywords label finds
    // that same paragraph, so both bodies get 24. The English pair shares size 23 in the same way.
    const std::string body =
        sized("摘 要", 30, "T") + hint("（本段为说明文字，提交前删除）", 99) +
        sized("关键词：", 28) +        // a bare label right under the title is a title itself
        "<w:p/>" + sized("第一章 绪论", 40) +  // empty paragraphs and headings are passed over
        sized("本文研究论文格式", 24) +
        sized("ABSTRACT", 31) + sized("Key words:", 29) + sized("This thesis studies formats.", 23) +
        sized("致谢", 32) +
        sized("参考文献", 33) + sized("[1] 张三. 论文格式", 20) +
        sized("摘要", 50) + sized("另一段摘要正文", 51);  // later titles change nothing
    EXPECT_EQ(run(body, Json::object(), &styles),
              R"({"abstract_title": {"sz": 30, "align": "center"}, "abstract": {"sz": 24}, )"
              R"("keywords_title": {"sz": 28}, "keywords": {"sz": 24}, )"
              R"("en_abstract_title": {"sz": 31}, "en_abstract": {"sz": 23}, )"
              R"("en_keywords_title": {"sz": 29}, "en_keywords": {"sz": 23}, )"
              // the acknowledgement's body search skips the reference heading and takes the entry
              R"("ack_title": {"sz": 32}, "ack": {"sz": 20}, )"
              R"("reference_heading": {"sz": 33}, "reference": {"sz": 20}})");
}

// Sizes 21, 22 and 23 belong to the contents lines and must not appear in the result. If one were
// taken as a title, it would fill the category first and shut out the real title further down. The
// last heading has no entry after it, so no reference key is made.
TEST(StructuralSpecs, ContentsLinesAreNoTitles) {
    // The contents lists the titles first, in its own style, by a field or with its page numbers.
    const std::string body = sized("摘要1", 21, "TOC1") +
                             "<w:p><w:r><w:instrText> TOC \\o \"1-3\" </w:instrText></w:r>"
                             "<w:r><w:rPr><w:sz w:val=\"22\"/></w:rPr><w:t>参考文献</w:t></w:r></w:p>" +
                             sized("致谢......12", 23) + sized("摘要", 30) + sized("本文研究论文格式", 24) +
                             sized("致谢", 32) + sized("感谢导师。", 25) + sized("参考文献", 33);
    EXPECT_EQ(run(body, Json::object()),
              R"({"abstract_title": {"sz": 30}, "abstract": {"sz": 24}, "ack_title": {"sz": 32}, "ack": {"sz": 25}, )"
              R"("reference_heading": {"sz": 33}})");
}

// A category counts as open when it is missing, null or an empty object. Anything else is kept as
// it stands, even where the document has a different size.
TEST(StructuralSpecs, OnlyEmptyCategoriesAreFilled) {
    struct Case {
        const char* what;
        std::string body;
        Json cats;
        const char* expect;
    };
    // Four Chinese characters and 20 letters make 24 characters but 32 bytes in UTF-8, so the
    // length limit has to count characters. With one more letter the paragraph is no reference
    // heading, and the entry below it is not sampled either.
    const std::string ref24 = "参考文献" + std::string(20, 'x');
    // The two searches treat headings differently. A title looking for its body passes over them,
    // but the search for a reference entry stops at one. So after size 33 the chapter heading
    // hides "[1] 甲"; the later References heading leaves 33 in place but starts a new search,
    // which skips the hint and finds size 21.
    const std::vector<Case> cases = {
        {"comments define the abstract body, not its title",
         sized("摘要", 30) + sized("正文", 24) + sized("关键词", 28) + sized("词一；词二", 22),
         Json::parse(R"({"abstract": {"sz": 1}, "abstract_title": null, "keywords": {}})"),
         R"({"abstract": {"sz": 1}, "abstract_title": {"sz": 30}, "keywords": {"sz": 22}, )"
         R"("keywords_title": {"sz": 28}})"},
        {"a title with an empty spec leaves the key to a later title",
         para("致谢") + para("无格式正文") + sized("致谢", 32) + sized("谢辞正文", 24), Json::object(),
         R"({"ack_title": {"sz": 32}, "ack": {"sz": 24}})"},
        {"a title without a body paragraph",
         sized("附录", 35) + hint("说明", 99) + sized("第一章 总结", 40) + sized("Appendix", 36), Json::object(),
         R"({"appendix_title": {"sz": 35}})"},
        {"a 24-character reference heading counts",
         sized(ref24, 33) + sized("[1] 文献", 20), Json::object(),
         R"({"reference_heading": {"sz": 33}, "reference": {"sz": 20}})"},
        {"a 25-character one does not", sized(ref24 + "x", 33) + sized("[1] 文献", 20), Json::object(), "{}"},
        {"a heading ends the entry search; a later reference heading fills the entry",
         sized("参考文献", 33) + sized("第五章 总结", 40) + sized("[1] 甲", 20) + sized("References", 34) +
             hint("[2] 示例说明", 99) + sized("[2] 乙", 21),
         Json::object(), R"({"reference_heading": {"sz": 33}, "reference": {"sz": 21}})"},
        {"other paragraphs are passed over; an entry numbered \"1.\" reads as a heading and ends the search",
         sized("参考文献", 33) + sized("（按国家标准著录）", 19) + sized("[1] 甲", 20) + sized("References", 34) +
             sized("1. 乙", 18) + sized("[2] 丙", 21),
         Json::parse(R"({"reference_heading": null})"),
         R"({"reference_heading": {"sz": 33}, "reference": {"sz": 20}})"},
        {"a dotted entry before any bracket entry leaves no sample",
         sized("参考文献", 33) + sized("1. 乙", 18) + sized("[1] 丙", 21), Json::object(),
         R"({"reference_heading": {"sz": 33}})"},
        {"an entry with an empty spec ends the search without a sample",
         sized("参考文献", 33) + para("[1] 无格式") + sized("[2] 有格式", 20),
         Json::parse(R"({"reference_heading": {"zh_font": "宋体"}})"),
         R"({"reference_heading": {"zh_font": "宋体"}})"},
    };
    // Comparing text also checks key order: categories already in the map keep their place, and
    // newly filled ones are added behind them.
    for (const auto& c : cases) EXPECT_EQ(run(c.body, c.cats), c.expect) << c.what;
}

// With no document, or a document element without a body, the categories given must come back
// unchanged.
TEST(StructuralSpecs, NothingToScan) {
    Json cats = Json::parse(R"({"body": {"sz": 24}})");
    _extract_structural_dual_specs(nullptr, cats, nullptr);
    EXPECT_EQ(one_line(cats), R"({"body": {"sz": 24}})");
    auto bare = xml::parse("<w:document " + std::string(test::W_NS_DECL) + "/>");
    _extract_structural_dual_specs(bare.get(), cats, nullptr);
    EXPECT_EQ(one_line(cats), R"({"body": {"sz": 24}})");

    Json none;  // a missing category map becomes an empty one
    _extract_structural_dual_specs(nullptr, none, nullptr);
    EXPECT_EQ(one_line(none), "{}");
    // The type of the map is checked even though this document has nothing to scan, so a list
    // throws instead of passing unnoticed.
    Json list = Json::array();
    EXPECT_THROW(_extract_structural_dual_specs(bare.get(), list, nullptr), Error);
}
