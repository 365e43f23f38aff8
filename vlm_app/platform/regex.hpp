#pragma once
// Regular expressions over UTF-8 text with Unicode classes (PCRE2, UTF + UCP).
// A Regex is compiled once and may be shared between threads; each call uses its own match data.
// Hitting the match limit counts as no match.
#include <atomic>
#include <functional>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The compiled pattern type of PCRE2 (8-bit code units), named without pulling in pcre2.h.
struct pcre2_real_code_8;

namespace vlm::re {

class Regex;

enum Flags : unsigned {
    NONE = 0,
    IGNORECASE = 1u << 0,
    MULTILINE = 1u << 1,
    DOTALL = 1u << 2,
    VERBOSE = 1u << 3,
};

// A Match refers to the subject text it was made from: keep that text alive while the match is
// used (never match a temporary such as opt.value_or("") and keep the result).
class Match {
public:
    bool matched(int group = 0) const;
    // Group text; none when the group did not take part in the match.
    std::optional<std::string> group(int g = 0) const;
    std::optional<std::string> group(const std::string& name) const;
    // Group text, or "" when the group did not take part.
    std::string str(int g = 0) const;
    // Byte offsets into the subject; npos when the group did not take part.
    std::size_t start_byte(int g = 0) const;
    std::size_t end_byte(int g = 0) const;
    // Code point offsets into the subject.
    long long start(int g = 0) const;
    long long end(int g = 0) const;
    int group_count() const { return static_cast<int>(spans_.size()) - 1; }

private:
    friend class Regex;
    std::string_view subject_;
    std::vector<std::pair<std::size_t, std::size_t>> spans_;
    const Regex* re_ = nullptr;
};

class Regex {
public:
    explicit Regex(std::string_view pattern, unsigned flags = NONE);
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;

    // Search anywhere from byte offset `pos` (re.search).
    std::optional<Match> search(std::string_view s, std::size_t pos = 0) const;
    // Anchored at the start (re.match).
    std::optional<Match> match(std::string_view s) const;
    // Whole text (re.fullmatch).
    std::optional<Match> fullmatch(std::string_view s) const;
    bool found(std::string_view s) const { return test(s, 0, 0); }
    // Every non-overlapping match, left to right (re.finditer).
    std::vector<Match> finditer(std::string_view s) const;
    std::vector<std::string> findall(std::string_view s, int group = 0) const;
    // re.sub with a replacement function; count 0 means all.
    std::string sub(std::string_view s, const std::function<std::string(const Match&)>& repl,
                    int count = 0) const;
    // re.split
    std::vector<std::string> split(std::string_view s, int maxsplit = 0) const;
    int group_index(const std::string& name) const;
    const std::string& pattern() const { return pattern_; }

private:
    struct CodeFree {
        void operator()(pcre2_real_code_8* code) const;
    };
    // What every match of a compiled code needs, read once, and its machine code: made only once
    // the code has served kMachineAfter matches, as most patterns serve a few and making it costs
    // more than they do. Made from a copy, so that threads matching meanwhile read a code that
    // does not change.
    struct Info {
        std::uint32_t groups = 0;  // capture groups
        std::atomic<std::uint32_t> uses{0};
        std::atomic<pcre2_real_code_8*> machine{nullptr};
        std::once_flag machine_once;
        Info() = default;
        Info(const Info&) = delete;
        Info& operator=(const Info&) = delete;
        ~Info();
    };
    static constexpr std::uint32_t kMachineAfter = 24;
    std::optional<Match> run(std::string_view s, std::size_t pos, unsigned options) const;
    // Whether there is a match, without making one.
    bool test(std::string_view s, std::size_t pos, unsigned options) const;
    static pcre2_real_code_8* compile(const std::string& pattern, std::uint32_t opts, Info& info);
    // The code to run for these match options, with the anchoring it already holds taken off them,
    // and whether it is machine code.
    const pcre2_real_code_8* code_for(unsigned& options, const Info*& info, bool& machine) const;
    // `plain`'s machine code when it is made (counting this use towards it), else `plain`.
    static const pcre2_real_code_8* machine_or(const pcre2_real_code_8* plain, Info& info, bool& machine);
    std::string pattern_;
    std::uint32_t options_ = 0;
    std::unique_ptr<pcre2_real_code_8, CodeFree> code_;
    mutable Info info_, anchored_info_, full_info_;
    // Twins compiled anchored, and anchored at both ends, on first use: anchoring asked for at
    // match time bypasses the JIT, and the interpreter then reads the whole rest of the subject
    // on every call, which made repeated anchored tests on one long paragraph slow.
    mutable std::unique_ptr<pcre2_real_code_8, CodeFree> anchored_code_, full_code_;
    mutable std::once_flag anchored_once_, full_once_;
};

}  // namespace vlm::re
