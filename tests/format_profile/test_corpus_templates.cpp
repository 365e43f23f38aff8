// The template readers of the profile on every real document of the corpus.
#include "tests/format_profile/helpers.hpp"
#include "tests/support/fixture.hpp"
#include "vlm_app/core/format_profile/format_profile.hpp"
#include "vlm_app/platform/text.hpp"
#include "vlm_app/platform/xml.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace vlm;
using namespace vlm::format_profile;

TEST(CorpusTemplates, ProfileReadersRunOnEveryDocument) {
    VLM_NEEDS_CORPUS();
    int seen = 0;
    for (const std::string& path : test::corpus_files()) {
        if (!text::ends_with(path, ".docx")) continue;  // legacy .doc files need converting first
        SCOPED_TRACE(path);
        ++seen;
        const docxutils::StyleMap styles = docxutils::load_styles(path);
        for (const auto& e : styles) EXPECT_TRUE(_style_spec(e.style).is_object());

        docxutils::LoadedPackage pkg = docxutils::load(path);
        ASSERT_TRUE(pkg.root);
        for (const xml::Element* p : pkg.root->descendants(docxutils::w("p")))
            ASSERT_TRUE(_para_xml_spec(*p, styles).is_object());

        const Json hs = _heading_style_map(styles, pkg);
        ASSERT_TRUE(hs.is_object());
        for (const auto& [level, entry] : hs.items()) {
            const std::string sid = entry["styleId"].get<std::string>();
            EXPECT_EQ(std::to_string(entry["level"].get<int>()), level);
            // The style's level as every engine reads it: 18-szu's list numbers its chapters in
            // Title and nests heading 1 under them, so its level 2 is heading 1.
            const std::optional<int> read = docxutils::heading_style_level(sid, &styles);
            ASSERT_TRUE(read) << sid;
            EXPECT_EQ(std::to_string(*read), level) << sid;
            if (!entry["xml"].get<std::string>().empty()) {
                EXPECT_EQ(xml::parse(entry["xml"].get<std::string>())->get(docxutils::w("styleId")), sid);
            }
        }

        Json specs = extract_comment_specs(docxutils::comments(path));
        _extract_structural_dual_specs(pkg.root.get(), specs["cats"], styles);
        ASSERT_TRUE(specs["cats"].is_object());
        for (const auto& [cat, spec] : specs["cats"].items()) EXPECT_TRUE(spec.is_object()) << cat;
    }
    EXPECT_GT(seen, 0);
}
