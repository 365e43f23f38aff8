// Window logic that needs no display: font resolution and scaling, button widths, geometry,
// window size, status-bar looks, display names and the form tables.
#include "vlm_app/gui/app.hpp"
#include "vlm_app/gui/fonts.hpp"
#include "vlm_app/gui/theme.hpp"
#include "vlm_app/gui/wizard.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <tuple>

namespace vlm::gui {
namespace {

// Each row pairs a set of installed families with a system name. KaiTi becomes the serif
// substitute and other families the sans one, but only where that substitute is in the set;
// otherwise the asked name comes back as it was.
TEST(FontResolve, InstalledFamilyWinsElseSystemSubstituteElseUnchanged) {
    const std::set<std::string> both{"KaiTi", "Noto Serif CJK SC", "Noto Sans CJK SC"};
    const std::set<std::string> noto{"Noto Serif CJK SC", "Noto Sans CJK SC"};
    const std::set<std::string> none{};
    struct Case {
        std::string_view fam;
        // Points at one of the three sets above, which must outlive the table.
        const std::set<std::string>* fams;
        std::string_view sys;
        std::string_view want;
    } cases[] = {
        {"KaiTi", &both, "Linux", "KaiTi"},
        {"KaiTi", &noto, "Linux", "Noto Serif CJK SC"},
        {"KaiTi", &none, "Linux", "KaiTi"},
        {"Microsoft YaHei", &noto, "Linux", "Noto Sans CJK SC"},
        {"Consolas", &noto, "Linux", "Noto Sans CJK SC"},
        {"kaiti", &noto, "Linux", "Noto Sans CJK SC"},  // letter case makes another family
        {"KaiTi", &noto, "Windows", "KaiTi"},
        {"KaiTi", &noto, "Darwin", "KaiTi"},  // substitute not installed
    };
    for (const auto& c : cases) EXPECT_EQ(_resolve(c.fam, *c.fams, c.sys), c.want) << c.fam << " on " << c.sys;
}

// The product is rounded first and the floor applied after: 14 × 0.8 = 11.2 gives 11, 12 × 0.8 =
// 9.6 gives 10, and 10 × 0.8 = 8 is lifted to 9.
TEST(FontScale, HalvesGoToEvenAndNineIsTheFloor) {
    struct Case {
        int base;
        double factor;
        int want;
    } cases[] = {
        {20, 0.8, 16}, {14, 0.8, 11}, {13, 0.8, 10}, {12, 0.8, 10}, {11, 0.8, 9}, {10, 0.8, 9},
        {10, 0.85, 9},  // 8.5 → 8 → floor 9
        {10, 0.95, 10},  // 9.5 → 10
        {14, 0.9, 13}, {20, 0.9, 18}, {20, 1.0, 20},
        {20, 0.875, 18},  // 17.5 → 18
        {12, 0.875, 10},  // 10.5 → 10
        {14, 0.875, 12},  // 12.25
    };
    for (const auto& c : cases)
        EXPECT_EQ(scaled_size(c.base, clamp_scale(c.factor)), c.want) << c.base << " at " << c.factor;
    // Both ends of the clamp: 60 / 900 is about 0.07 and rises to 0.8, 1019 / 900 is about 1.13
    // and drops to 1.0.
    EXPECT_DOUBLE_EQ(clamp_scale(60.0 / 900), 0.8);
    EXPECT_DOUBLE_EQ(clamp_scale(1019.0 / 900), 1.0);
}

// A width is the sum over the characters plus a padding of 2 by default, and at least 6: "OK"
// makes 2 + 2 = 4 and is widened to 6, three Han characters make 6 + 2 = 8.
TEST(ButtonWidth, FullWidthCharactersCountTwo) {
    EXPECT_EQ(_btn_display_width(""), 6);
    EXPECT_EQ(_btn_display_width("OK"), 6);
    EXPECT_EQ(_btn_display_width("上一步"), 8);
    // The ellipsis counts one, so 2 + 2 + 1 + 2 = 7.
    EXPECT_EQ(_btn_display_width("选择…"), 7);
    EXPECT_EQ(_btn_display_width("选择论文…"), 11);
    EXPECT_EQ(_btn_display_width("选择文件夹…"), 13);
    EXPECT_EQ(_btn_display_width("上一步", 0), 6);
    // Code points near the edges of the wide ranges: an ideograph beyond the 16-bit plane and the
    // ideographic space are wide, the halfwidth full stop and an Arabic presentation form are
    // narrow.
    EXPECT_EQ(_btn_display_width("\U00020000\u3000\uFF61\uFE70", 0), 6);  // 2 + 2 + 1 + 1
}

TEST(Geometry, DialogSizeFollowsScaleWithAFloor) {
    EXPECT_EQ(_geo(620, 620), "620x620");
    // Each side has a floor of its own, 420 wide and 380 high, and both apply here.
    EXPECT_EQ(_geo(400, 300), "420x380");
}

// The rows fit 86 % of the screen's width and 88 % of its height, cut to whole pixels and capped
// at 1180 × 880. For 1366 × 768 that is 1174.76 and 675.84, so 1174 × 675.
TEST(Geometry, PreferredWindowSize) {
    struct Case {
        int sw, sh, w, h;
    } cases[] = {{1920, 1080, 1180, 880}, {1366, 768, 1174, 675}, {1440, 900, 1180, 792},
                 {1280, 720, 1100, 633},  {1024, 768, 880, 675},  {1373, 1000, 1180, 880}};
    for (const auto& c : cases) {
        WindowSize ws = preferred_size(c.sw, c.sh);
        EXPECT_EQ(std::tie(ws.width, ws.height), std::tie(c.w, c.h)) << c.sw << "x" << c.sh;
    }
}

// The preferred size is raised to the minimum of 1040 × 660, then held to the usable area, and the
// minimum shrinks with it. On 1024 × 768 the preferred 880 wide would rise to 1040, but only 1009
// are usable, so width and minimum width are both 1009.
TEST(Geometry, TheWindowStaysWithinTheUsableArea) {
    // Usable areas as the toolkit gives them: the screen less 15 × 30 for a window manager's frame.
    struct Case {
        // Screen, usable area, expected size and expected minimum, in that order.
        int sw, sh, uw, uh, w, h, min_w, min_h;
    } cases[] = {
        {1920, 1080, 1905, 1050, 1180, 880, 1040, 660}, {1366, 768, 1351, 738, 1174, 675, 1040, 660},
        {1280, 800, 1265, 770, 1100, 704, 1040, 660},   {1024, 768, 1009, 738, 1009, 675, 1009, 660},
        {1366, 768, 1351, 650, 1174, 650, 1040, 650},   {800, 600, 785, 570, 785, 570, 785, 570},
    };
    for (const auto& c : cases) {
        const WindowFit f = fit_window(c.sw, c.sh, c.uw, c.uh);
        EXPECT_EQ(std::tie(f.size.width, f.size.height, f.minimum.width, f.minimum.height),
                  std::tie(c.w, c.h, c.min_w, c.min_h))
            << c.sw << "x" << c.sh;
    }
}

TEST(StatusBar, LooksOfTheFourStatesAndAnyOther) {
    // Expected word for word, version included, by the "idle" row and the unknown-state row, so it
    // must change together with the window's text.
    const std::string idle = "就绪 · Velmora·Corvin版 v1.1.29 · 本机处理";
    struct Case {
        std::string_view state;
        // Tells a missing hint from an empty one; for "running" both must give the default text on
        // the right.
        std::optional<std::string> hint;
        std::string_view colour;
        std::string left, right;
    } cases[] = {
        {"idle", std::nullopt, OKC, idle, "请按步骤操作"},
        {"running", std::nullopt, RUN, "处理中…", "正在处理"},
        {"running", "", RUN, "处理中…", "正在处理"},
        {"running", "批量处理", RUN, "处理中…", "批量处理"},
        {"done", std::nullopt, OKC, "已完成", "可再处理一篇"},
        {"done", "第①步已完成，下一步：论文格式检查", OKC, "已完成", "第①步已完成，下一步：论文格式检查"},
        {"error", std::nullopt, ERRC, "出错", "请按提示处理后重试"},
        {"", std::nullopt, MUTED, idle, "请按步骤操作"},
    };
    for (const auto& c : cases) {
        BarLook l = bar_look(c.state, c.hint);
        EXPECT_EQ(l.colour, c.colour) << c.state;
        EXPECT_EQ(l.left, c.left) << c.state;
        EXPECT_EQ(l.right, c.right) << c.state;
    }
}

// The step index counts from zero while the circled number counts from one: index 2 reads ③.
TEST(StatusBar, StepDoneHints) {
    EXPECT_EQ(step_done_hint(0, "论文格式检查"), "第①步已完成，下一步：论文格式检查");
    EXPECT_EQ(step_done_hint(2, SAVE_NEXT), "第③步已完成，下一步：保存结果");
    // The title is cut before its full-width opening parenthesis; a title without one stays whole.
    EXPECT_EQ(short_step_title("选交付方式（只批注 / 只修正 / ①+② 都要）"), "选交付方式");
    EXPECT_EQ(short_step_title("论文格式检查"), "论文格式检查");
}

// The limit is 40 characters with the ellipsis included: 40 pass unchanged, 41 become 39 and "…".
TEST(Clip, CountsCharactersNotBytes) {
    EXPECT_EQ(App::_clip(std::nullopt), "");
    EXPECT_EQ(App::_clip(""), "");
    std::string forty(40, 'a');
    EXPECT_EQ(App::_clip(forty), forty);
    const std::string clipped = std::string(39, 'a').append("…");  // appended: GCC 12 misreads the + of a temporary
    EXPECT_EQ(App::_clip(forty + "b"), clipped);
    std::string han;
    // Each of these characters takes three bytes in UTF-8, so a limit counted in bytes would cut
    // far too early and could split one.
    for (int i = 0; i < 45; ++i) han += "论";
    std::string want;
    for (int i = 0; i < 39; ++i) want += "论";
    EXPECT_EQ(App::_clip(han), want + "…");
}

TEST(FormTables, Vocabulary) {
    EXPECT_EQ(EDIT_FIELDS.size(), 26u);
    for (std::size_t i = 0; i < EDIT_FIELDS.size(); ++i) {
        // Comparing two truth values checks both ways: row 6 must be the align field, and no other
        // row may be. The next line does the same for row 15, so inserting or moving a field means
        // updating these positions.
        EXPECT_EQ(EDIT_FIELDS[i].kind == FieldKind::align, i == 6) << i;
        EXPECT_EQ(EDIT_FIELDS[i].kind == FieldKind::ref, i == 15) << i;
    }
    auto code = [](std::string_view disp) {
        for (auto [d, c] : ALIGN_CODE)
            if (d == disp) return c;
        // An unknown label yields an empty view, so a missing entry fails its comparison below.
        return std::string_view{};
    };
    EXPECT_EQ(code("居中"), "center");
    EXPECT_EQ(code("左对齐"), "left");
    EXPECT_EQ(code("右对齐"), "right");
    EXPECT_EQ(code("两端对齐"), "both");
    // Manual sizes must start with the same names in the same order as the point table, and be at
    // least as long, since the index runs over the latter.
    for (std::size_t i = 0; i < _CN_SIZE_PT.size(); ++i) EXPECT_EQ(_MANUAL_SIZES[i], _CN_SIZE_PT[i].first);
    EXPECT_EQ(RUN, ACCENT);
}

}  // namespace
}  // namespace vlm::gui

namespace vlm::gui {
namespace {

// Every colour of the window is named in its theme: a colour written into a widget's code
// drifts from the palette unseen.
TEST(Theme, NoColourIsWrittenOutsideTheTheme) {
    // Exactly six hex digits: the word boundary rejects a longer run such as eight digits, and
    // three-digit colours do not match. Comments are searched as well as code.
    const std::regex hex("#[0-9a-fA-F]{6}\\b");
    // Reads the sources at run time, so the source tree must still be where the build found it; a
    // missing folder throws. Subfolders are not entered.
    for (const auto& e : std::filesystem::directory_iterator(std::string(VLM_SOURCE_DIR) + "/vlm_app/gui")) {
        if (!e.is_regular_file() || e.path().filename() == "theme.hpp") continue;
        std::ifstream in(e.path());
        std::string line;
        // Counting from 1 makes the message point at the offending line, and every hit is reported
        // in one run because EXPECT does not stop the test.
        for (int n = 1; std::getline(in, line); ++n)
            EXPECT_FALSE(std::regex_search(line, hex)) << e.path().filename().string() << ":" << n << ": " << line;
    }
}

}  // namespace
}  // namespace vlm::gui
