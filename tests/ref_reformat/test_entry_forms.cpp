// Entries of every GB/T 7714-2015 type: written correctly they are left as they are; written with
// full-width marks they come out in the half-width form.
#include "tests/ref_reformat/fixture.hpp"
#include "vlm_app/platform/text.hpp"
#include "vlm_app/platform/zip.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace vlm::ref_reformat {
namespace {

using docxutils::w;
using test::refs::para;
using test::refs::para_texts;
using test::refs::run;

// One correct entry of each type code, and Latin names with their initials as written.
const std::vector<std::string> CORRECT = {
    "陈登原. 国史旧闻: 第1卷[M]. 北京: 中华书局, 2000: 29.",
    "张三. 会议论文题目[C]//李四. 会议论文集. 北京: 科学出版社, 2019: 1-5.",
    "丁文祥. 数字革命与竞争国际化[N]. 中国青年报, 2000-11-20(15).",
    "袁训来, 陈哲, 肖书海, 等. 蓝田生物群: 一个认识多细胞生物起源和早期演化的新窗口[J]. 科学通报, 2012, 55(34): 3219.",
    "吴云芳. 面向中文信息处理的现代汉语并列结构研究[D]. 北京: 北京大学, 2003.",
    "中国科学院. 中国科学发展报告[R]. 北京: 科学出版社, 2019.",
    "国家质量监督检验检疫总局. 信息与文献 参考文献著录规则: GB/T 7714—2015[S]. 北京: 中国标准出版社, 2015: 3.",
    "邓一刚. 全智能节电器: 200610171314.3[P]. 2006-12-13.",
    "国家统计局. 中国统计年鉴数据库[DB/OL]. (2020-01-01)[2021-02-02]. http://www.stats.gov.cn/.",
    "王五. 交通仿真软件V1.0[CP/OL]. (2019-05-01)[2020-03-01]. https://example.com/soft.",
    "李强. 化解医患矛盾需釜底抽薪[EB/OL]. (2012-05-03)[2013-03-25]. http://wenku.baidu.com/view/47e4.html.",
    "赵六. 城市交通流量观测数据集[DS/OL]. (2021-01-01)[2022-01-01]. https://example.org/ds.",
    "钱七. 长江流域水系图[CM]. 北京: 中国地图出版社, 2018.",
    "中国第一历史档案馆. 光绪朝宫中档案[A]. 北京: 中国第一历史档案馆, 1901.",
    "孙八. 课题研究记录[Z]. 上海: 某大学, 2017.",
    "全国人民代表大会常务委员会. 中华人民共和国法律汇编[G]. 北京: 人民出版社, 2010.",
    "He K., Zhang X., Ren S., et al. Deep residual learning for image recognition[C]//Proceedings of the IEEE "
    "Conference on Computer Vision and Pattern Recognition. Las Vegas: IEEE, 2016: 770-778.",
    "Smith J.R. Title here[M]. New York: Wiley, 1999.",
};

// The entry as a school template writes it in full-width marks, each mark's space dropped; web
// addresses stay as typed.
std::string full_width(const std::string& entry) {
    const std::size_t web = entry.find("http");
    std::u32string head = text::to_u32(entry.substr(0, web)), out;
    for (std::size_t i = 0; i < head.size(); ++i) {
        const char32_t c = head[i];
        if (std::u32string_view(U".,:()[]/-").find(c) == std::u32string_view::npos) {
            out += c;
            continue;
        }
        out += c + 0xFEE0;
        if (i + 1 < head.size() && head[i + 1] == U' ' && std::u32string_view(U".,:").find(c) != std::u32string_view::npos)
            ++i;
    }
    return text::to_utf8(out) + (web == std::string::npos ? "" : entry.substr(web));
}

std::string list_of(const std::vector<std::string>& entries) {
    std::string body = para("参考文献");
    for (std::size_t i = 0; i < entries.size(); ++i) body += para("[" + std::to_string(i + 1) + "] " + entries[i]);
    return body + para("致谢");
}

TEST(EntryForms, CorrectEntriesOfEveryTypeComeOutByteIdenticalAndUncommented) {
    const auto results = reformat([] {
        std::vector<ReferenceEntry> refs;
        for (std::size_t i = 0; i < CORRECT.size(); ++i) refs.push_back({std::to_string(i + 1), CORRECT[i]});
        return refs;
    }());
    for (std::size_t i = 0; i < CORRECT.size(); ++i) {
        EXPECT_EQ(results[i].new_, "[" + std::to_string(i + 1) + "] " + CORRECT[i]);
        EXPECT_FALSE(results[i].warn) << CORRECT[i] << " " << *results[i].warn;
    }

    test::TempDir dir;
    const std::string src = test::make_docx(dir.file("in.docx"), list_of(CORRECT));
    const std::string dst = dir.file("out.docx");
    run(src, dst);
    zip::Archive a(src), b(dst);
    EXPECT_EQ(*a.read("word/document.xml"), *b.read("word/document.xml"));
    EXPECT_FALSE(b.has("word/comments.xml"));
}

TEST(EntryForms, FullWidthEntriesComeOutHalfWidthWithAComment) {
    // The Latin entries keep their own periods: full-width initials are no form anyone writes.
    const std::vector<std::string> correct(CORRECT.begin(), CORRECT.end() - 2);
    std::vector<std::string> written;
    for (const auto& e : correct) written.push_back(full_width(e));
    EXPECT_EQ(written[3], "袁训来，陈哲，肖书海，等．蓝田生物群：一个认识多细胞生物起源和早期演化的新窗口［J］．科学通报，"
                          "2012，55（34）：3219．");
    EXPECT_EQ(written[8], "国家统计局．中国统计年鉴数据库［DB／OL］．（2020－01－01）［2021－02－02］．http://www.stats.gov.cn/.");

    test::TempDir dir;
    const std::string src = test::make_docx(dir.file("in.docx"), list_of(written));
    const std::string dst = dir.file("out.docx");
    const std::string report = run(src, dst);
    const auto texts = para_texts(dst);
    for (std::size_t i = 0; i < correct.size(); ++i)
        EXPECT_EQ(texts[i + 1], "[" + std::to_string(i + 1) + "] " + correct[i]) << written[i];
    EXPECT_EQ(report.find("\u26A0"), std::string::npos) << report;

    zip::Archive z(dst);
    const auto comments = xml::parse(*z.read("word/comments.xml"));
    ASSERT_EQ(comments->size(), correct.size());
    for (const auto& c : comments->children()) EXPECT_NE(c->itertext().find("全角标点改为半角"), std::string::npos) << c->itertext();
    EXPECT_EQ(_half_width("张三，李四．题目［J］．学报，2020，43（5）：1－10．"), "张三, 李四. 题目[J]. 学报, 2020, 43(5): 1-10.");
}

struct Rewrite {
    std::string raw, want;
};

// Each entry, numbered in turn, comes out as `want` with no notice.
void expect_rewrites(const std::vector<Rewrite>& cases) {
    std::vector<ReferenceEntry> refs;
    for (std::size_t i = 0; i < cases.size(); ++i) refs.push_back({std::to_string(i + 1), cases[i].raw});
    const auto results = reformat(refs);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(results[i].new_, "[" + std::to_string(i + 1) + "] " + cases[i].want) << cases[i].raw;
        EXPECT_FALSE(results[i].warn) << cases[i].raw;
    }
}

// Entries that set their parts off with "．" but write the type mark half-width: a period inside a
// number is no separator, and a "．" between the year and the pages stays a separator.
TEST(EntryForms, NumbersInsideFullStopEntriesStayWhole) {
    const std::vector<Rewrite> cases = {
        {"全国信息与文献标准化技术委员会．学位论文编写规则：GB/T 7713.3—2014[S]．北京：中国标准出版社，2014．",
         "全国信息与文献标准化技术委员会. 学位论文编写规则: GB/T 7713.3—2014[S]. 北京: 中国标准出版社, 2014."},
        {"张三．基于Python 3.6的数据分析[M]．北京：清华大学出版社，2019．",
         "张三. 基于Python 3.6的数据分析[M]. 北京: 清华大学出版社, 2019."},
        {"张凯军．轨道火车紧急安全制动辅助装置：201220158825.2[P]．2012-04-05．",
         "张凯军. 轨道火车紧急安全制动辅助装置: 201220158825.2[P]. 2012-04-05."},
        {"李四．有机化学[M]．北京：科学出版社，1977．80．", "李四. 有机化学[M]. 北京: 科学出版社, 1977: 80."},
        {"王五．会议论文[C]．北京：某出版社，1996．468-471．", "王五. 会议论文[C]. 北京: 某出版社, 1996: 468-471."},
        {"赵六．题目[J]．学报，2010，12（3）：5-9．", "赵六. 题目[J]. 学报, 2010, 12(3): 5-9."},
        // A volume and its issue after the year follow a comma.
        {"文焱．浅谈[J]．消费电子，2012．32（5）：6-8．", "文焱. 浅谈[J]. 消费电子, 2012, 32(5): 6-8."},
        // A full-width point inside a patent number is the number's own.
        {"邓一刚．全智能节电器：200610171314．3[P]．2006-12-13．", "邓一刚. 全智能节电器: 200610171314.3[P]. 2006-12-13."},
    };
    expect_rewrites(cases);
}

// A web address set off by a full stop alone gets its space, as every other part does; the dots
// of the address itself are never separators.
TEST(EntryForms, AddressAfterAFullStopIsSetOffByASpace) {
    const std::vector<Rewrite> cases = {
        {"李强. 化解医患矛盾需釜底抽薪[EB/OL]. (2012-05-03)[2013-03-25].http://wenku.baidu.com/view/47e4.html.",
         "李强. 化解医患矛盾需釜底抽薪[EB/OL]. (2012-05-03)[2013-03-25]. http://wenku.baidu.com/view/47e4.html."},
        {"箫珏. 出版业信息化迈入快车道[EB/OL]. [2002-07-26].www.imagemagic.com/news.html.",
         "箫珏. 出版业信息化迈入快车道[EB/OL]. [2002-07-26]. www.imagemagic.com/news.html."},
        {"王五. 交通仿真软件V1.0[CP/OL]. 北京: 某出版社, 2019.HTTPS://example.com/soft.",
         "王五. 交通仿真软件V1.0[CP/OL]. 北京: 某出版社, 2019. HTTPS://example.com/soft."},
        // An address that carries another inside it stays whole.
        {"赵六. 跳转页面[EB/OL]. (2021-01-01)[2022-01-01]. https://a.org/go?u=x.https://b.org/www.c.html.",
         "赵六. 跳转页面[EB/OL]. (2021-01-01)[2022-01-01]. https://a.org/go?u=x.https://b.org/www.c.html."},
    };
    expect_rewrites(cases);
    EXPECT_EQ(_change_note(cases[0].raw, cases[0].want), CHANGE_NOTE_LEAD + "补空格" + CHANGE_NOTE_TAIL);
}

// A period between two letters with no space is part of a name, a file name or a version: entries
// that name software stay whole and silent, and one without authors is not given the software's
// name as its author.
TEST(EntryForms, SoftwareNamesStayWhole) {
    const std::vector<std::string> cases = {
        "尤雨溪. Vue.js 设计与实现[M]. 北京: 人民邮电出版社, 2022.",
        "张三. 基于Node.js和Three.js的三维展示系统[J]. 计算机应用, 2021, 41(3): 12-18.",
        "微软公司. ASP.NET Core 文档[EB/OL]. (2023-05-01)[2024-01-10]. https://learn.microsoft.com/aspnet/core.",
        "李四. 基于Python 3.10和index.html模板的页面生成[J]. 软件学报, 2022, 33(1): 1-9.",
        "Vue.js[EB/OL]. (2023-01-01)[2024-03-01]. https://cn.vuejs.org/.",
        "Node.js文档[EB/OL]. (2023-01-01)[2024-03-01]. https://nodejs.org/en/docs.",
        "ASP.NET Core[EB/OL]. (2023-05-01)[2024-01-10]. https://learn.microsoft.com/aspnet/core.",
        "Socket.IO[EB/OL]. (2022-01-01)[2024-01-10]. https://socket.io/docs/v4/.",
    };
    std::vector<ReferenceEntry> refs;
    for (std::size_t i = 0; i < cases.size(); ++i) refs.push_back({std::to_string(i + 1), cases[i]});
    const auto results = reformat(refs);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(results[i].new_, "[" + std::to_string(i + 1) + "] " + cases[i]);
        EXPECT_FALSE(results[i].warn) << cases[i];
    }
    EXPECT_EQ(parse_ref("ASP.NET Core 开发实战[M]. 北京: 清华大学出版社, 2020.").first.author, "");
    EXPECT_EQ(_fallback_normalize("Smith J.Title.2020 Vue.js"), "Smith J. Title. 2020 Vue.js");
}

// An entry that names no one is correct as it stands where such works have no responsible person
// and it is written out in full; otherwise the missing authors or the uncertain split are noted.
// None of them is rewritten.
TEST(EntryForms, EntriesWithoutAuthorsAreSilentOnlyWhenComplete) {
    struct Case {
        std::string raw;
        std::optional<std::string> warn;
    };
    const std::vector<Case> cases = {
        {"Vue.js[EB/OL]. (2023-05-01)[2024-01-10]. https://vuejs.org/.", std::nullopt},
        {"PACS-L: the public-access computer systems forum[EB/OL]. Houston, Tex: University of Houston Libraries, "
         "1989[1995-05-17]. http://info.lib.uh.edu/pacsl.html.",
         std::nullopt},
        {"中国图书馆分类法数据库[DB/OL]. 北京: 国家图书馆出版社, 2010[2023-06-01]. http://clc.nlc.cn/.", std::nullopt},
        {"信息与文献 参考文献著录规则: GB/T 7714—2015[S]. 北京: 中国标准出版社, 2015.", std::nullopt},
        // Works that have authors, written without them.
        {"面向中文信息处理的并列结构研究[J]. 中文信息学报, 2019, 33(1): 1-9.", UNCERTAIN_UNCHANGED_WARNING},
        {"国史旧闻: 第1卷[M]. 北京: 中华书局, 2000: 29.", UNCERTAIN_UNCHANGED_WARNING},
        // No year, no stop after the type mark, or a period the split did not take.
        {"GJB 3206—1998 技术状态管理[S]. 北京: 国防科工委, 1999", UNCERTAIN_UNCHANGED_WARNING},
        {"Vue.js[EB/OL]. https://vuejs.org/.", UNCERTAIN_UNCHANGED_WARNING},
        {"Vue.js[EB/OL] (2023-05-01)[2024-01-10]. https://vuejs.org/.", UNCERTAIN_UNCHANGED_WARNING},
        {"Smith J. a study of things[EB/OL]. (2020-01-01)[2021-01-01]. https://a.org/.", UNCERTAIN_UNCHANGED_WARNING},
        {"Vue.js[EB/OL].(2023-05-01)[2024-01-10]. https://vuejs.org/.", UNCERTAIN_UNCHANGED_WARNING},
    };
    std::vector<ReferenceEntry> refs;
    for (std::size_t i = 0; i < cases.size(); ++i) refs.push_back({std::to_string(i + 1), cases[i].raw});
    const auto results = reformat(refs);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(results[i].warn, cases[i].warn) << cases[i].raw;
        EXPECT_EQ(results[i].new_, "[" + std::to_string(i + 1) + "] " + cases[i].raw);
    }
}

}  // namespace
}  // namespace vlm::ref_reformat
