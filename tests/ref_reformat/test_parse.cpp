// Splitting one entry into its fields, the confidence of the split, and the text cleaners.
#include "tests/ref_reformat/fixture.hpp"
#include "vlm_app/platform/text.hpp"

#include <gtest/gtest.h>

namespace vlm::ref_reformat {
namespace {

struct ParseCase {
    std::string raw;
    ParsedReference want;
    double conf;
};

TEST(ParseRef, WorkedExamplesGiveTheirFieldsAndConfidence) {
    const std::vector<ParseCase> cases = {
        {"作者甲, 作者乙. 基于深度学习的研究[J]. 计算机学报, 2019, 42(1): 1-10.",
         {"作者甲, 作者乙", "基于深度学习的研究", "J", ". 计算机学报, 2019, 42(1): 1-10.", "2019", ""}, 1.0},
        {"作者甲. 会议论文[C] // 作者乙. 会议论文集. 北京: 出版社, 2019: 1-5",
         {"作者甲", "会议论文", "C", "作者乙. 会议论文集. 北京: 出版社, 2019: 1-5", "2019", "//"}, 1.0},
        {"作者甲. 网页标题[EB/OL]. (2020-01-01)[2021-02-02].",
         {"作者甲", "网页标题", "EB/OL", ". (2020-01-01)[2021-02-02].", "2020", ""}, 1.0},
        // The codes of GB/T 7714-2015 with their carriers; other codes are no type tags.
        {"作者甲. 题目[DB/OL]. 2019.", {"作者甲", "题目", "DB/OL", ". 2019.", "2019", ""}, 1.0},
        {"作者甲. 题目[X]. 2019.", {"作者甲", "题目[X]. 2019", "", "", "2019", ""}, 0.8},
        // A period before a lower-case word does not split the head.
        {"Smith J. a study of things[J]. Journal, 2020.",
         {"", "Smith J. a study of things", "J", ". Journal, 2020.", "2020", ""}, 0.9},
        // Initials' periods stay with the names.
        {"Smith J.R. Title here[M]. Publisher, 1999.",
         {"Smith J.R", "Title here", "M", ". Publisher, 1999.", "1999", ""}, 1.0},
        {"He K., Zhang X. Deep residual learning[C]//CVPR. 2016.",
         {"He K., Zhang X", "Deep residual learning", "C", "CVPR. 2016.", "2016", "//"}, 1.0},
        {"Smith J.Title[J]. Journal, 2019.", {"Smith J", "Title", "J", ". Journal, 2019.", "2019", ""}, 1.0},
        {"Chen X,. Smith J. Title[J]. Journal, 2002.",
         {"Chen X,", "Smith J. Title", "J", ". Journal, 2002.", "2002", ""}, 1.0},
        {"作者甲。题目[J]。刊，2019。", {"作者甲", "题目", "J", "。刊，2019。", "2019", ""}, 1.0},
        {"[J]. 期刊名, 2018.", {"", "", "J", ". 期刊名, 2018.", "2018", ""}, 0.8},
        {"。题目[J]. 刊, 2020.", {"", "", "J", ". 刊, 2020.", "2020", ""}, 0.8},
        // With a type tag only the tail is searched for the year.
        {"作者甲. 2019年度报告[R]. 北京", {"作者甲", "2019年度报告", "R", ". 北京", "", ""}, 1.0},
        {"作者甲. 题目[M]. 北京: 出版社, 12019.", {"作者甲", "题目", "M", ". 北京: 出版社, 12019.", "2019", ""}, 1.0},
        {"作者甲. 论文题目[J]", {"作者甲", "论文题目", "J", "", "", ""}, 1.0},
        {"", {}, 0.5},
        // White space of every kind becomes one space before the split.
        {"  作者甲\u3000\u3000.\n题目[J/OL]\u00a0. 刊,\t2021  ", {"作者甲", "题目", "J/OL", ". 刊, 2021", "2021", ""}, 1.0},
    };
    for (const auto& c : cases) {
        auto [fields, conf] = parse_ref(c.raw);
        EXPECT_EQ(fields, c.want) << c.raw;
        EXPECT_DOUBLE_EQ(conf, c.conf) << c.raw;
    }
}

TEST(ParseRef, ConfidenceTableOverTagYearAndHead) {
    // Type tag x year x head shape, as the table of confidences gives them.
    const std::vector<std::pair<std::string, double>> cases = {
        {"作者甲. 题目", 0.65},         {"题目", 0.5},          {". 题目", 0.5},
        {"作者甲. 题目 2019", 0.8},     {"题目 2019", 0.65},    {". 题目 2019", 0.65},
        {"作者甲. 题目[M]", 1.0},       {"题目[M]", 0.75},      {"[M]", 0.65},
        {"作者甲. 题目[M]. 2019", 1.0}, {"题目[M]. 2019", 0.9}, {"[M]. 2019", 0.8},
    };
    for (const auto& [raw, conf] : cases) EXPECT_DOUBLE_EQ(parse_ref(raw).second, conf) << raw;
}

TEST(Cleaners, SpacesAndStrayPeriods) {
    EXPECT_EQ(_clean("A ,. B，。C、..D ;  .E :。F"), "A , B，C、D ;E :F");
    EXPECT_EQ(_clean("甲\u3000\u3000乙\n丙 。"), "甲 乙 丙 。");
    EXPECT_EQ(_clean(""), "");
    EXPECT_EQ(_clean_author("Chen , X ;  Smith ,J"), "Chen, X; Smith,J");
    EXPECT_EQ(_clean_author("作者甲 ，作者乙；  作者丙"), "作者甲，作者乙； 作者丙");
}

TEST(FallbackNormalize, SpacesAfterGluedPeriodsButKeepsAddressesAndNumbers) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Smith J.Title.2020  价格3.5元", "Smith J. Title. 2020 价格3.5元"},
        {"作者甲。Title", "作者甲。 Title"},
        {"网址 www.example.com/a.html 访问", "网址 www.example.com/a.html 访问"},
        {"Available at http://a.b.org/x.Y.", "Available at http://a.b.org/x.Y."},
        {"获取路径：http：//www.cajcd.edu.cn/pub/wml.txt/980810-2.html", "获取路径：http：//www.cajcd.edu.cn/pub/wml.txt/980810-2.html"},
        {"DOI:10.1016/j.cell.2019.01.001.Cell", "DOI:10.1016/j.cell.2019.01.001.Cell"},
        {"doi: 10.1109/5.771073", "doi: 10.1109/5.771073"},
        {"联系 li.ming@pku.edu.cn 获取", "联系 li.ming@pku.edu.cn 获取"},
        {"代码见 github.com/a/b.Proc", "代码见 github.com/a/b.Proc"},
        {"版本v2.1.3, 1.5倍, 2019.01.02", "版本v2.1.3, 1.5倍, 2019.01.02"},
        {"全角数字３.5", "全角数字３.5"},
        // Names and initials still get their space; a capitalised ending is no domain.
        {"Smith J.Com.Sci", "Smith J. Com. Sci"},
        {"Wang L.Deep learning[J].Nature,2015", "Wang L. Deep learning[J]. Nature,2015"},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(_fallback_normalize(in), want) << in;
}

TEST(FallbackNormalize, LongEntriesOfAddressLikeTokens) {
    std::string web, dotted, names;
    while (web.size() < 50000) web += "www.a";
    while (dotted.size() < 50000) dotted += "ab.cd.";
    while (names.size() < 50000) names += "x.com y.Z ";
    // Compared as booleans: a failure would otherwise print 50 000 characters.
    EXPECT_TRUE(_fallback_normalize(web) == web);
    // A period between lower-case words ("ab.cd") is a name's own.
    EXPECT_TRUE(_fallback_normalize(dotted) == dotted);
    const std::string got = _fallback_normalize(names);
    EXPECT_EQ(got.substr(0, 20), "x.com y. Z x.com y. ");
}

}  // namespace
}  // namespace vlm::ref_reformat
