#pragma once
// What a command's parse_args makes of a line: the arguments, none (the usage text), or the
// message it refuses the line with.
#include "vlm_app/platform/errors.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vlm::test {

template <class Args>
struct Parsed {
    Parsed() = default;
    Parsed(std::optional<Args> a, std::string why = {}) : args(std::move(a)), refusal(std::move(why)) {}
    std::optional<Args> args;
    std::string refusal;  // empty when the line is read
    bool operator==(const Parsed&) const = default;
};

template <class Args>
Parsed<Args> parsed(std::optional<Args> (*parse)(const std::vector<std::string>&), const std::vector<std::string>& argv) {
    try {
        return {parse(argv), ""};
    } catch (const Error& e) {
        return {std::nullopt, e.what()};
    }
}

}  // namespace vlm::test
