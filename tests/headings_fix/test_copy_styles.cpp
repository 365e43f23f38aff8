// Every corrected and annotated copy of a real thesis, made with no profile and with each real
// school's, is a document a strict reader takes as the author meant it: a styles part Word's
// rules allow, and no schema error its thesis did not have.
#include "tests/support/copy_checks.hpp"
#include "tests/support/fixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vlm::test {
namespace {

TEST(CopyStyles, EveryCopyOfARealThesisIsSoundUnderEveryProfile) {
    VLM_NEEDS_CORPUS();
    TempDir dir;
    std::vector<std::pair<std::string, std::string>> profiles = {{"无画像", ""}};
    for (const char* tmpl : {"01-pku-template.docx", "03-sjtu-bachelor-template.docx",
                             "12-pku-thesis-docx-template.docx", "23-dlnu-master-template-2023.docx",
                             "29-xupt-bachelor-template.docx"}) {
        const std::string p = dir.file(std::string(tmpl) + ".json");
        const RunResult r = run_bin("format-profile", {corpus(tmpl), "-o", p});
        ASSERT_EQ(r.status, 0) << tmpl << ": " << r.err;
        profiles.emplace_back(tmpl, p);
    }
    for (const char* thesis : {"18-szu-thesis-reviewed-12comments.docx", "21-fudan-bachelor-thesis-2023.docx",
                               "30-xupt-bachelor-thesis-filled.docx"}) {
        for (const auto& [tmpl, profile] : profiles) {
            for (const bool annotated : {false, true}) {
                SCOPED_TRACE(std::string(thesis) + " / " + tmpl + (annotated ? " / annotated" : " / corrected"));
                const std::string copy = dir.file("copy.docx");
                std::vector<std::string> args = {corpus(thesis), copy};
                if (!profile.empty()) args.insert(args.end(), {"--profile", profile});
                if (annotated) args.push_back("--no-modify");
                const RunResult r = run_bin("headings-fix", args);
                ASSERT_EQ(r.status, 0) << r.err;
                EXPECT_EQ(styles_part_faults(copy), std::vector<std::string>{});
                EXPECT_EQ(new_schema_errors(corpus(thesis), copy), "");
            }
        }
    }
}

}  // namespace
}  // namespace vlm::test
