// Runs PCRE2 patterns over UTF-8 text and builds search, split and replace on top of a single
// match routine. A pattern exists in up to three compiled forms (free, anchored at the start,
// anchored at both ends), the anchored ones made on first need, and a form that is used often
// enough also gets machine code. Match offsets are copied out of per-thread scratch data into the
// result, which points back to its Regex for named groups, so the Regex must outlive it. The width
// macro has to come before pcre2.h, which uses it to select the 8-bit functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "vlm_app/platform/regex.hpp"

#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/text.hpp"

#include <pcre2.h>

#include <mutex>

namespace vlm::re {
namespace {

// These bound the backtracking of one attempt. An attempt that hits a limit returns a negative
// code, which test and run report as no match.
constexpr uint32_t kMatchLimit = 5'000'000;
constexpr uint32_t kDepthLimit = 100'000;

struct MatchCtx {
    pcre2_match_context* ctx;
    MatchCtx() : ctx(pcre2_match_context_create(nullptr)) {
        pcre2_set_match_limit(ctx, kMatchLimit);
        pcre2_set_depth_limit(ctx, kDepthLimit);
    }
    ~MatchCtx() { pcre2_match_context_free(ctx); }
};

struct DataFree {
    void operator()(pcre2_match_data* d) const { pcre2_match_data_free(d); }
};
using DataPtr = std::unique_ptr<pcre2_match_data, DataFree>;

// Pair 0 is the whole match, so 64 pairs serve patterns of up to 63 groups; hence the strict
// comparison in Data.
constexpr uint32_t kSharedPairs = 64;

pcre2_match_data* shared_match_data() {
    // The next match on the same thread overwrites this block, so run copies the offsets out
    // before it returns.
    thread_local DataPtr data(pcre2_match_data_create(kSharedPairs, nullptr));
    return data.get();
}

pcre2_match_context* match_context() {
    thread_local MatchCtx m;
    return m.ctx;
}

// Steps over one whole UTF-8 character: from the first byte of a two-byte character it moves by 2.
// At the end of the text it returns size + 1, which ends the loop in finditer.
std::size_t advance_one(std::string_view s, std::size_t pos) {
    if (pos >= s.size()) return pos + 1;
    ++pos;
    while (pos < s.size() && (static_cast<unsigned char>(s[pos]) & 0xC0) == 0x80) ++pos;
    return pos;
}

}  // namespace

// A group that took no part in the match keeps npos as its start, so it is told apart from a group
// that matched the empty string.
bool Match::matched(int g) const {
    return g >= 0 && static_cast<std::size_t>(g) < spans_.size() && spans_[g].first != std::string::npos;
}

std::optional<std::string> Match::group(int g) const {
    if (!matched(g)) return std::nullopt;
    return std::string(subject_.substr(spans_[g].first, spans_[g].second - spans_[g].first));
}

std::optional<std::string> Match::group(const std::string& name) const {
    // An unknown name becomes -1, which matched refuses, so the result is nullopt.
    return group(re_ ? re_->group_index(name) : -1);
}

std::string Match::str(int g) const { return group(g).value_or(std::string()); }

std::size_t Match::start_byte(int g) const { return matched(g) ? spans_[g].first : std::string::npos; }
std::size_t Match::end_byte(int g) const { return matched(g) ? spans_[g].second : std::string::npos; }

// Measures the text before the group with text::length instead of giving the byte offset, which
// start_byte returns; an unmatched group gives -1 here and npos there.
long long Match::start(int g) const {
    if (!matched(g)) return -1;
    return static_cast<long long>(text::length(subject_.substr(0, spans_[g].first)));
}

long long Match::end(int g) const {
    if (!matched(g)) return -1;
    return static_cast<long long>(text::length(subject_.substr(0, spans_[g].second)));
}

namespace {

// The caller owns the returned code. The pattern's length is passed along, so a zero byte inside
// it does not cut it short.
pcre2_code* compile_code(const std::string& pattern, uint32_t opts) {
    int err = 0;
    PCRE2_SIZE off = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), opts, &err,
                                     &off, nullptr);
    if (!code) {
        PCRE2_UCHAR buf[256];
        pcre2_get_error_message(err, buf, sizeof buf);
        throw Error("bad regular expression " + pattern + ": " + reinterpret_cast<char*>(buf));
    }
    return code;
}

// Match data that holds this many groups: the thread's own when it is large enough (no call
// re-enters a match while it is in use), else made for the pattern.
struct Data {
    DataPtr own;
    pcre2_match_data* md = nullptr;
    Data(const pcre2_code* code, uint32_t groups) {
        md = groups < kSharedPairs ? shared_match_data() : nullptr;
        // Also reached when the thread's block could not be allocated; `md` may still be null
        // after this, which test and run check.
        if (!md) {
            own.reset(pcre2_match_data_create_from_pattern(code, nullptr));
            md = own.get();
        }
    }
};

// One match attempt. Machine code is entered directly: pcre2_match would only check the options
// again before it calls the same code.
int exec(const pcre2_code* code, bool jit, std::string_view s, std::size_t pos, unsigned options,
         pcre2_match_data* md) {
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(s.data());
    int rc = jit ? pcre2_jit_match(code, subject, s.size(), pos, options, md, match_context())
                 : pcre2_match(code, subject, s.size(), pos, options, md, match_context());
    // The machine code ran out of its own stack. The interpreter does not use that stack, so the
    // attempt is repeated there, and PCRE2_NO_JIT keeps pcre2_match from entering machine code
    // again.
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT)
        rc = pcre2_match(code, subject, s.size(), pos, options | PCRE2_NO_JIT, md, match_context());
    return rc;
}

}  // namespace

Regex::Regex(std::string_view pattern, unsigned flags) : pattern_(pattern) {
    // UCP makes classes such as \w and \d follow Unicode properties. MATCH_INVALID_UTF lets a
    // subject with broken UTF-8 be searched instead of ending in an error.
    uint32_t opts = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF;
    if (flags & IGNORECASE) opts |= PCRE2_CASELESS;
    if (flags & MULTILINE) opts |= PCRE2_MULTILINE;
    if (flags & DOTALL) opts |= PCRE2_DOTALL;
    if (flags & VERBOSE) opts |= PCRE2_EXTENDED;
    // Kept so that code_for can compile the anchored forms later with the same flags.
    options_ = opts;
    code_.reset(compile(pattern_, opts, info_));
}

pcre2_code* Regex::compile(const std::string& pattern, uint32_t opts, Info& info) {
    pcre2_code* code = compile_code(pattern, opts);
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &info.groups);
    return code;
}

// Relaxed order is enough, as no other thread may still use the object while it is destroyed;
// freeing a null pointer does nothing.
Regex::Info::~Info() { pcre2_code_free(machine.load(std::memory_order_relaxed)); }

// Returns the code to run and says through `machine` whether exec may enter it directly. The first
// uses run the plain code, so a rarely used pattern is spared the cost of making machine code.
const pcre2_code* Regex::machine_or(const pcre2_code* plain, Info& info, bool& machine) {
    const pcre2_code* made = info.machine.load(std::memory_order_acquire);
    if (!made && info.uses.fetch_add(1, std::memory_order_relaxed) + 1 >= Regex::kMachineAfter) {
        std::call_once(info.machine_once, [&] {
            // Other threads may be matching with the plain code at this moment, and the JIT
            // compiler writes into the code it is given, so it works on a copy.
            pcre2_code* copy = pcre2_code_copy(plain);
            std::size_t size = 0;
            if (copy && pcre2_jit_compile(copy, PCRE2_JIT_COMPLETE) == 0 &&
                pcre2_pattern_info(copy, PCRE2_INFO_JITSIZE, &size) == 0 && size > 0) {
                // The release store pairs with the acquire loads, so a thread that sees the
                // pointer also sees the finished code.
                info.machine.store(copy, std::memory_order_release);
            } else {
                // `info.machine` stays null and call_once does not try again, so this form keeps
                // running the plain code.
                pcre2_code_free(copy);
            }
        });
        made = info.machine.load(std::memory_order_acquire);
    }
    machine = made != nullptr;
    return made ? made : plain;
}

const pcre2_code* Regex::code_for(unsigned& options, const Info*& info, bool& machine) const {
    // fullmatch sets both anchor bits, so this test has to come before the one for the start
    // anchor alone.
    if (options & PCRE2_ENDANCHORED) {
        // The method is const but fills the form in on demand, and call_once lets several threads
        // ask for it at once. If the compilation throws, the next call tries again.
        std::call_once(full_once_, [this] {
            full_code_.reset(compile(pattern_, options_ | PCRE2_ANCHORED | PCRE2_ENDANCHORED, full_info_));
        });
        // The anchors are now part of the compiled code, and pcre2_jit_match does not support them
        // as match options, so the bits are cleared for the caller.
        options &= ~static_cast<unsigned>(PCRE2_ANCHORED | PCRE2_ENDANCHORED);
        info = &full_info_;
        return machine_or(full_code_.get(), full_info_, machine);
    }
    if (options & PCRE2_ANCHORED) {
        std::call_once(anchored_once_, [this] { anchored_code_.reset(compile(pattern_, options_ | PCRE2_ANCHORED, anchored_info_)); });
        options &= ~static_cast<unsigned>(PCRE2_ANCHORED);
        info = &anchored_info_;
        return machine_or(anchored_code_.get(), anchored_info_, machine);
    }
    info = &info_;
    return machine_or(code_.get(), info_, machine);
}

void Regex::CodeFree::operator()(pcre2_code* code) const { pcre2_code_free(code); }

int Regex::group_index(const std::string& name) const {
    int n = pcre2_substring_number_from_name(code_.get(), reinterpret_cast<PCRE2_SPTR>(name.c_str()));
    // Negative codes stand for an unknown name and for one shared by several groups.
    return n < 0 ? -1 : n;
}

bool Regex::test(std::string_view s, std::size_t pos, unsigned options) const {
    // A position equal to the size is allowed, since a pattern may match the empty string at the
    // end.
    if (pos > s.size()) return false;
    const Info* info = nullptr;
    bool machine = false;
    const pcre2_code* code = code_for(options, info, machine);
    Data data(code, info->groups);
    return data.md && exec(code, machine, s, pos, options, data.md) >= 0;
}

std::optional<Match> Regex::run(std::string_view s, std::size_t pos, unsigned options) const {
    if (pos > s.size()) return std::nullopt;
    const Info* info = nullptr;
    bool machine = false;
    const pcre2_code* code = code_for(options, info, machine);
    const uint32_t groups = info->groups;
    Data data(code, groups);
    pcre2_match_data* md = data.md;
    if (!md) return std::nullopt;
    const int rc = exec(code, machine, s, pos, options, md);
    if (rc < 0) return std::nullopt;
    PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
    uint32_t npairs = pcre2_get_ovector_count(md);
    Match m;
    m.subject_ = s;
    m.re_ = this;
    m.spans_.resize(groups + 1, {std::string::npos, std::string::npos});
    for (uint32_t g = 0; g <= groups && g < npairs; ++g) {
        // `rc` is one more than the highest group that matched. For (a)|(b) on "a" it is 2, so
        // group 2 keeps npos.
        if (static_cast<int>(g) < rc && ov[2 * g] != PCRE2_UNSET) m.spans_[g] = {ov[2 * g], ov[2 * g + 1]};
    }
    return m;
}

std::optional<Match> Regex::search(std::string_view s, std::size_t pos) const { return run(s, pos, 0); }
std::optional<Match> Regex::match(std::string_view s) const { return run(s, 0, PCRE2_ANCHORED); }
// The end anchor takes part in the matching: a|ab on "ab" goes back and takes the second branch,
// whereas checking the end of an ordinary match would see only "a".
std::optional<Match> Regex::fullmatch(std::string_view s) const {
    return run(s, 0, PCRE2_ANCHORED | PCRE2_ENDANCHORED);
}

// a* on "ba" gives "" at 0, "a" at 1 and "" at 2: the empty match at 0 is followed by a failed
// non-empty attempt there, then by a search from 1. The matches are gathered in full before the
// return, so a limit in sub or split does not shorten the search.
std::vector<Match> Regex::finditer(std::string_view s) const {
    std::vector<Match> out;
    std::size_t pos = 0;
    bool after_empty = false;
    while (pos <= s.size()) {
        std::optional<Match> m;
        if (after_empty) {
            // After an empty match, try a non-empty one at the same place before moving on.
            m = run(s, pos, PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED);
            if (!m) {
                pos = advance_one(s, pos);
                after_empty = false;
                if (pos > s.size()) break;
                continue;
            }
        } else {
            m = run(s, pos, 0);
            if (!m) break;
        }
        std::size_t b = m->start_byte(0), e = m->end_byte(0);
        out.push_back(*m);
        pos = e;
        after_empty = (b == e);
    }
    return out;
}

std::vector<std::string> Regex::findall(std::string_view s, int group) const {
    std::vector<std::string> out;
    for (const auto& m : finditer(s)) out.push_back(m.str(group));
    return out;
}

std::string Regex::sub(std::string_view s, const std::function<std::string(const Match&)>& repl, int count) const {
    std::string out;
    std::size_t last = 0;
    int n = 0;
    for (const auto& m : finditer(s)) {
        // A count of 0 or less replaces every match.
        if (count > 0 && n >= count) break;
        out.append(s.substr(last, m.start_byte(0) - last));
        out.append(repl(m));
        last = m.end_byte(0);
        ++n;
    }
    out.append(s.substr(last));
    return out;
}

std::vector<std::string> Regex::split(std::string_view s, int maxsplit) const {
    std::vector<std::string> out;
    std::size_t last = 0;
    int n = 0;
    for (const auto& m : finditer(s)) {
        if (maxsplit > 0 && n >= maxsplit) break;
        out.emplace_back(s.substr(last, m.start_byte(0) - last));
        // Captured groups are put between the pieces, an unmatched one as an empty string: (,) on
        // "a,b" gives "a", "," and "b".
        for (int g = 1; g <= m.group_count(); ++g) out.push_back(m.str(g));
        last = m.end_byte(0);
        ++n;
    }
    // The rest is added even when it is empty, so "a," split at the comma gives "a" and "".
    out.emplace_back(s.substr(last));
    return out;
}

}  // namespace vlm::re
