#pragma once
// Internal to docxutils: the members of RunProps and ParaProps by attribute name, in record order.
// The record readers go through them, and the interning pool hashes a property set by them.
#include "vlm_app/core/docxutils/readers.hpp"

#include <string_view>

namespace vlm::docxutils::detail {

struct RunKey {
    std::string_view name;
    AttrKey RunProps::*member;
};
inline constexpr RunKey kRunKeys[] = {{"ascii", &RunProps::ascii},
                                      {"eastAsia", &RunProps::eastAsia},
                                      {"hAnsi", &RunProps::hAnsi},
                                      {"asciiTheme", &RunProps::asciiTheme},
                                      {"eastAsiaTheme", &RunProps::eastAsiaTheme},
                                      {"hAnsiTheme", &RunProps::hAnsiTheme},
                                      {"rStyle", &RunProps::rStyle},
                                      {"sz", &RunProps::sz}};

struct ParaKey {
    std::string_view name;
    AttrKey ParaProps::*member;
};
inline constexpr ParaKey kParaKeys[] = {
    {"hangingChars", &ParaProps::hangingChars},
    {"leftChars", &ParaProps::leftChars},
    {"hanging", &ParaProps::hanging},
    {"left", &ParaProps::left},
    {"firstLineChars", &ParaProps::firstLineChars},
    {"firstLine", &ParaProps::firstLine},
    {"line", &ParaProps::line},
    {"before", &ParaProps::before},
    {"after", &ParaProps::after},
    {"lineRule", &ParaProps::lineRule},
    {"jc", &ParaProps::jc},
};

}  // namespace vlm::docxutils::detail
