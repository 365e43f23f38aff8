// What a line after the reference heading is to the list: notes and labels beside the entries.
#include "vlm_app/core/docxutils/reference_list.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vlm;
using namespace vlm::docxutils;

TEST(ReferenceListLine, NotesLabelsEntriesAndEnds) {
    struct Case {
        std::string text;
        bool after_entries;
        ListLine want;
    };
    const std::vector<Case> cases = {
        {"（10 ~ 20篇）", false, ListLine::Note},
        {"（参考文献格式请参考GB/T 7714-2015《信息与文献 参考文献著录规则》）", true, ListLine::Note},
        {"注意有的引文可能没有自动标出时间，请核对", true, ListLine::Note},
        {"注：以上为示例", true, ListLine::End},
        {"（以上，如果需要两行的，第二行文字要位于序号的后边）", true, ListLine::End},
        // Before any entry a note on "the above" has nothing to end.
        {"（以上为说明）", false, ListLine::Note},
        {"学位论文", true, ListLine::Label},
        {"电子资源", true, ListLine::Label},
        {"著者-出版年制", false, ListLine::Label},
        {"致谢", true, ListLine::End},
        // Entries and their continuations.
        {"注意力机制综述. 北京: 某出版社, 2019.", true, ListLine::Text},
        {"（新）作者. 题目[J]. 刊, 2019.", true, ListLine::Text},
        {"(in Chinese) 作者. 题目", true, ListLine::Text},
        {"http://www.faqs.org/rfcs/rfc/1945.html", true, ListLine::Text},
        {"World Wide Web,1999,2(4):219-299", true, ListLine::Text},
        {"北京大学出版社, 2001.", true, ListLine::Text},
        {"", true, ListLine::Text},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reference_list_line(c.text, false, false, c.after_entries), c.want) << c.text;
    // A note that is a heading by its style stays a note; a heading ends the list for anything else.
    EXPECT_EQ(reference_list_line("（10 ~ 20篇）", true, false, false), ListLine::Note);
    EXPECT_EQ(reference_list_line("学位论文", true, false, true), ListLine::End);
}
