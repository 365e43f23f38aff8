// General mode (no template) on every document of the corpus: the advisories on mixed body fonts
// and sizes come only where the body text itself mixes them.
#include "tests/support/fixture.hpp"
#include "tests/support/office.hpp"
#include "vlm_app/core/format_checker/format_checker.hpp"
#include "vlm_app/platform/text.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace vlm;
using namespace vlm::format_checker;

namespace {

const std::string kFonts = "中文字体疑似随意混用";
const std::string kSizes = "字号种类较多";

// The two advisories a general diagnosis of `path` gives, by their opening words, with their messages.
std::map<std::string, std::string> mixing_advisories(const std::string& path) {
    std::map<std::string, std::string> out;
    for (const Issue& i : _diagnose(path).all_issues)
        for (const std::string& which : {kFonts, kSizes})
            if (text::starts_with(i.msg, which)) out[which] = i.msg;
    return out;
}

}  // namespace

TEST(GeneralCorpus, MixedBodyAdvisoriesOnlyWhereTheBodyMixes) {
    VLM_NEEDS_CORPUS();
    // A sound thesis sets its headings, captions, code and cover in faces and sizes of their own;
    // those never count, nor does the size of an embedded object in a sentence (18-szu's
    // 「本论文的研究流程如图2-1所示。」 holds a 五号 object among its 小四 text). One body really
    // mixes sizes: 21-fudan sets 「哈哈哈哈哈[6]」 in 五号. No body mixes its Chinese fonts.
    const std::map<std::string, std::vector<std::string>> want = {
        {"21-fudan-bachelor-thesis-2023.docx", {kSizes}},
    };
    std::map<std::string, std::vector<std::string>> got;
    std::size_t checked = 0;
    for (const std::string& path : test::corpus_files()) {
        if (!text::ends_with(path, ".docx")) continue;  // the legacy files: below
        SCOPED_TRACE(path);
        ++checked;
        const std::string name = std::filesystem::path(path).filename().string();
        for (const auto& [which, msg] : mixing_advisories(path)) {
            got[name].push_back(which);
            // The body is 小四 and one other size, which the advisory names with its count.
            if (which == kSizes) { EXPECT_TRUE(text::starts_with(msg, kSizes + "：正文段落检测到 2 种（12pt(")) << msg; }
        }
    }
    EXPECT_GE(checked, 8u);
    EXPECT_EQ(got, want);
}

TEST(GeneralCorpus, LegacyThesisSavedAsDocxMixesNothing) {
    VLM_NEEDS_CORPUS();
    if (test::office_skipped()) GTEST_SKIP() << "LibreOffice not available or VLM_SKIP_OFFICE set";
    test::TempDir out;
    const auto saved =
        test::convert_with_office(test::corpus("15-ynu-bachelor-thesis-kafka.doc"), "docx:MS Word 2007 XML", out.path());
    ASSERT_TRUE(saved);
    EXPECT_EQ(mixing_advisories(*saved), (std::map<std::string, std::string>{}));
}
