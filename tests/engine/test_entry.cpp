// The program entry (toolkit check, missing display, version) and the asset lookup.
#include "tests/engine/helpers.hpp"
#include "vlm_app/assetpath.hpp"
#include "vlm_app/buildinfo.hpp"
#include "vlm_app/platform/text.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace vlm;
using namespace vlm::assetpath;
using vlm::test::bin_path;
using vlm::test::run_bin;

namespace {

// Compared byte for byte, blank second line included. The text ends without a newline, and the
// test adds the one the program prints.
const std::string TOOLKIT_MESSAGE =
    "无法启动：当前环境缺少 Tk 图形库。\n"
    "\n"
    "请使用官方安装包重新安装 Tcl/Tk（勾选 tcl/tk 组件），\n"
    "或下载本软件官方发布的 Windows / macOS / Linux 版本。";

// The environment belongs to the whole process, so the object has to outlive each run_bin call it
// is meant for.
class WithoutDisplay {
public:
    WithoutDisplay() {
        // The value is copied before the variable is removed, because the pointer from getenv may
        // not outlive a change to the environment.
        if (const char* d = std::getenv("DISPLAY")) old_ = d;
        ::unsetenv("DISPLAY");
    }
    ~WithoutDisplay() {
        // If DISPLAY was unset at the start there is nothing to put back.
        if (old_) ::setenv("DISPLAY", old_->c_str(), 1);
    }

private:
    // Keeps a variable that was unset apart from one that was set to an empty string.
    std::optional<std::string> old_;
};

}  // namespace

TEST(Entry, AMissingToolkitGivesTheFourLinesAndStatus1) {
    // The same message for no arguments and for a version request shows that the toolkit check
    // comes before the arguments have any effect.
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"--version", "x.docx"}}) {
        const auto r = run_bin("velmora-no-tk", args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, TOOLKIT_MESSAGE + "\n");
        EXPECT_EQ(r.out, "");
    }
}

TEST(Entry, NoDisplayGivesTheErrorsDescriptionAndStatus1) {
    // A tree built for the sanitizers and fuzzers holds no window module.
    if (!std::filesystem::exists(bin_path("vlm_window.so"))) GTEST_SKIP() << "the window module is not built here";
    WithoutDisplay no_display;
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"--help"}}) {
        const auto r = run_bin("velmora", args);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.out, "");
        // Only the prefix with the failed step and the word DISPLAY are checked; the rest of the
        // wording is left open.
        EXPECT_TRUE(text::starts_with(r.err, "启动失败（Tk_Init）：")) << r.err;
        EXPECT_TRUE(text::contains(r.err, "DISPLAY")) << r.err;
    }
}

// A literal, so a change of APP_VERSION needs one here too.
TEST(Entry, Version) { EXPECT_STREQ(buildinfo::APP_VERSION, "1.1.29"); }

TEST(AssetPath, CandidatesInOrderWithoutRepeats) {
    const std::string D = "/opt/velmora", W = "/home/u/work";
    struct Case {
        std::string what;
        ProcessFacts facts;
        std::vector<std::string> expected;
    };
    // The facts are the first argument, the program's own path and the working folder. In the
    // bare-name case the first argument's folder is W, so W's entries move ahead of D/icon.png,
    // but D's two assets folders stay in front.
    const std::vector<Case> cases = {
        {"started as a path inside D from W",
         {D + "/./velmora", D + "/velmora", W},
         {D + "/vlm_app/assets/icon.png", D + "/assets/icon.png", D + "/icon.png", W + "/assets/icon.png",
          W + "/vlm_app/assets/icon.png", W + "/icon.png"}},
        {"started from D itself",
         {"./velmora", D + "/velmora", D},
         {D + "/vlm_app/assets/icon.png", D + "/assets/icon.png", D + "/icon.png"}},
        {"a bare name found on the search path: its folder is W",
         {"velmora", D + "/velmora", W},
         {D + "/vlm_app/assets/icon.png", D + "/assets/icon.png", W + "/assets/icon.png",
          W + "/vlm_app/assets/icon.png", W + "/icon.png", D + "/icon.png"}},
        {"working folder gone: a relative first argument drops out with it",
         {"velmora", D + "//bin/../velmora", std::nullopt},
         {D + "/vlm_app/assets/icon.png", D + "/assets/icon.png", D + "/icon.png"}},
    };
    for (const auto& c : cases) EXPECT_EQ(candidates("icon.png", c.facts), c.expected) << c.what;

    EXPECT_EQ(_runtime_bases({std::nullopt, D + "/velmora", W}), (std::vector<std::string>{D, W}));
    // A bare name counts as lying in W, so W leads, and its second mention as the working folder
    // is dropped.
    EXPECT_EQ(_runtime_bases({"velmora", D + "/velmora", W}), (std::vector<std::string>{W, D}));
    // Empty paths add no folder besides W.
    EXPECT_EQ(_runtime_bases({"", "", W}), (std::vector<std::string>{W}));
}

TEST(AssetPath, TheBuiltProgramsCarryEveryRequiredIcon) {
    EXPECT_EQ(missing_assets(), std::vector<std::string>{});
    const auto png = find_asset("icon.png");
    ASSERT_TRUE(png);
    EXPECT_EQ(*png, _asset_dir() + "/icon.png");
    // The eight-byte PNG signature: the file holds an image, not just the right name.
    EXPECT_EQ(vlm::test::read_file(*png).substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(find_asset("no-such-image.png"), std::nullopt);
}

TEST(AssetPath, AFolderAtAnEarlierCandidateIsPassedOver) {
    vlm::test::TempDir w;
    // A folder takes the name at an earlier candidate, so a plain existence test would return it
    // instead of the file.
    std::filesystem::create_directories(w.file("assets/probe-vlm.png"));
    vlm::test::engine::write_bytes(w.file("probe-vlm.png"), "image");
    const auto cwd = std::filesystem::current_path();
    // The working folder is shared by the whole process, so it is put back before the result is
    // checked.
    std::filesystem::current_path(w.path());
    const auto found = find_asset("probe-vlm.png");
    std::filesystem::current_path(cwd);
    EXPECT_EQ(found, w.file("probe-vlm.png"));
}
