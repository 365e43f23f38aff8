// Chinese size names: the table of their sizes and the order in which texts are searched for them.
#include "vlm_app/core/docxutils/sizes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string_view>

namespace vlm::docxutils {
namespace {

TEST(SizeNames, TablesAgree) {
    for (const auto& s : SIZE_MAP) {
        EXPECT_EQ(s.half_points, s.points * 2) << s.name;
        EXPECT_EQ(size_half_points(s.name), s.half_points) << s.name;
        EXPECT_NE(std::find(_size_order.begin(), _size_order.end(), s.name), _size_order.end()) << s.name;
    }
    EXPECT_EQ(size_half_points("小七"), std::nullopt);
    EXPECT_EQ(size_half_points("小八"), std::nullopt);
    EXPECT_EQ(size_half_points("四"), std::nullopt);
    // A name that holds another must be searched first, or "小四号" would read as 四号.
    for (std::size_t i = 0; i < _size_order.size(); ++i)
        for (std::size_t j = i + 1; j < _size_order.size(); ++j)
            EXPECT_EQ(_size_order[i].find(_size_order[j]) == std::string_view::npos &&
                          _size_order[j].find(_size_order[i]) != std::string_view::npos,
                      false)
                << _size_order[j] << " holds " << _size_order[i] << " but comes later";
}

}  // namespace
}  // namespace vlm::docxutils
