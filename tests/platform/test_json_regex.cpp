/*
 * Holds the JSON layer and the regex wrapper to exact literal results. The JSON tests build or
 * parse a value, dump it and compare the whole text, so key order, number form and escapes are
 * checked together, while refused input is checked by exception type and often by message. The
 * regex tests put non-ASCII text, empty matches, long subjects and several threads through their
 * patterns. Each test makes its own values and patterns, so the order of the tests doesn't matter.
 */
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/json.hpp"
#include "vlm_app/platform/regex.hpp"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace vlm;

TEST(JsonText, WriterLayoutIsExact) {
    Json v = Json::object();
    v["source"] = "模板";
    v["sz"] = 24;
    v["left_cm"] = 3.0;
    v["r"] = 1e-05;
    v["empty_map"] = Json::object();
    v["empty_list"] = Json::array();
    v["list"] = Json::array({1, "a\n\x01\"\\", nullptr, true});
    v["sz"] = 28;  // re-set keeps the first position
    const char* expected =
        "{\n"
        "  \"source\": \"模板\",\n"
        "  \"sz\": 28,\n"
        "  \"left_cm\": 3.0,\n"
        "  \"r\": 1e-05,\n"
        "  \"empty_map\": {},\n"
        "  \"empty_list\": [],\n"
        "  \"list\": [\n"
        "    1,\n"
        "    \"a\\n\\u0001\\\"\\\\\",\n"
        "    null,\n"
        "    true\n"
        "  ]\n"
        "}";
    EXPECT_EQ(json::dump(v), expected);
    EXPECT_EQ(json::dump(Json::array({1, 2.5}), -1), "[1, 2.5]");
}

TEST(JsonText, ParseKeepsOrderAndNumberKinds) {
    // Numbers are not echoed: 1e16 comes back as 1e+16. What must survive is the kind, so 1 stays
    // an integer and 1.0 a double, and the unsorted key order.
    Json v = json::parse(R"({"b": 1, "a": 1.0, "c": 100000.0, "d": 1e16})");
    EXPECT_EQ(json::dump(v, -1), R"({"b": 1, "a": 1.0, "c": 100000.0, "d": 1e+16})");
    EXPECT_THROW(json::parse("{bad"), Error);
    // Nesting this deep must end in an Error, not in an exhausted stack.
    EXPECT_THROW(json::parse(std::string(300000, '[')), Error);
    EXPECT_EQ(json::parse(R"(["[[[[", 1])").size(), 2u);
}

TEST(JsonText, LargeObjectsParseInLinearTimeWithinTheKeyBound) {
    // Duplicate keys keep their first place and take the last value.
    EXPECT_EQ(json::dump(json::parse(R"({"a": 1, "b": {"x": 1, "x": [2]}, "a": 3})"), -1),
              R"({"a": 3, "b": {"x": [2]}})");
    // object_of(2) gives {"k0": 0,"k1": 1}: the keys are distinct, so the count asked for is the
    // count the parser meets.
    auto object_of = [](std::size_t keys) {
        std::string s = "{";
        for (std::size_t i = 0; i < keys; ++i) s += (i ? ",\"k" : "\"k") + std::to_string(i) + "\": " + std::to_string(i);
        return s + "}";
    };
    const Json at_bound = json::parse(object_of(json::MAX_OBJECT_KEYS));
    ASSERT_EQ(at_bound.size(), json::MAX_OBJECT_KEYS);
    EXPECT_EQ(at_bound.begin().key(), "k0");
    EXPECT_EQ(at_bound["k999"], 999);
    try {
        json::parse(object_of(json::MAX_OBJECT_KEYS + 1));
        FAIL() << "parsed";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "JSON 格式错误（一个对象的键超过 1000 个）");
    }
    // A million keys in objects of a thousand: parsed, every key in order.
    std::string many = "[";
    // The bound counts keys per object, not per document: each object here holds just the
    // permitted thousand.
    for (int i = 0; i < 1000; ++i) many += (i ? "," : "") + object_of(1000);
    const Json v = json::parse(many + "]");
    EXPECT_EQ(v.size(), 1000u);
    EXPECT_EQ(v[999].back(), 999);
    // Depth is bounded without recursion.
    EXPECT_THROW(json::parse("[[[1]]]", 2), json::TooDeep);
    EXPECT_EQ(json::parse("[[1]]", 2)[0][0], 1);
}

TEST(JsonText, SyntaxErrorsSayTheLineAndTheCharacter) {
    // Each pair is a text and the place where parsing stops. In {"a": 1,} the brace after the
    // comma is the ninth character; after the Chinese key, x is the eighth character although it
    // is the twelfth byte. Input that ends too early is reported just past its end.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "第 1 行第 1 列"},
        {"{\n", "第 2 行第 1 列"},
        {"{\"a\": 1,}", "第 1 行第 9 列"},
        // Columns count characters, not bytes, as an editor shows them.
        {"{\"标题\": x}", "第 1 行第 8 列"},
        {"\xff", "第 1 行第 1 列"},
    };
    for (const auto& [text, where] : cases) {
        try {
            json::parse(text);
            ADD_FAILURE() << "parsed: " << text;
        } catch (const json::ParseError& e) {
            EXPECT_EQ(e.problem, where) << text;
            EXPECT_EQ(std::string(e.what()), "JSON 格式错误（" + where + "）");
        }
    }
}

TEST(JsonText, TruthAndRawText) {
    // Empty and zero values count as false. The string "0" and the array [0] below are true, since
    // their length decides, not what they hold.
    for (const Json& f : {Json(nullptr), Json(""), Json(0), Json(0.0), Json(false), Json::object(), Json::array()})
        EXPECT_FALSE(json::truthy(f)) << f.dump();
    for (const Json& t : {Json("0"), Json(1), Json(0.5), Json(true), Json::array({0})})
        EXPECT_TRUE(json::truthy(t)) << t.dump();
    // to_text follows Python's str(): a bare string has no quotes, a string inside a container
    // gets single ones, or double ones when it contains an apostrophe.
    EXPECT_EQ(json::to_text(Json(true)), "True");
    EXPECT_EQ(json::to_text(Json(nullptr)), "None");
    EXPECT_EQ(json::to_text(Json(3.0)), "3.0");
    EXPECT_EQ(json::to_text(Json("x")), "x");
    EXPECT_EQ(json::to_text(Json::array({"a", 1, nullptr})), "['a', 1, None]");
    EXPECT_EQ(json::to_text(json::parse(R"({"k": "it's"})")), "{'k': \"it's\"}");
}

TEST(JsonText, ObjectMemberByWhatTheKeyHolds) {
    const Json holder = json::parse(
        R"({"map": {"a": 1}, "empty": {}, "null": null, "text": "", "zero": 0, "no": false, "list": [],
            "word": "x", "one": 1, "yes": true, "items": [{}]})");
    struct Case {
        const char* key;
        const char* gives;  // "member", "empty" or "error"
    };
    // The expected result follows truthiness: an absent or falsy value gives the empty object, the
    // non-empty object gives itself, and a truthy value that is no object is an error.
    const Case cases[] = {
        {"map", "member"}, {"absent", "empty"}, {"empty", "empty"}, {"null", "empty"}, {"text", "empty"},
        {"zero", "empty"}, {"no", "empty"},     {"list", "empty"},  {"word", "error"}, {"one", "error"},
        {"yes", "error"},  {"items", "error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const std::string gives = c.gives;
        try {
            // Addresses are compared below, so the reference must lead straight to holder or to
            // the shared object; a copy would fail even with equal content.
            const Json& v = json::object_member(holder, c.key, [&] { throw Error(std::string("wrong ") + c.key); });
            // A set member is the holder's own; every unset one is the one shared object.
            EXPECT_EQ(&v, gives == "member" ? &holder.at(c.key) : &json::empty_object());
            EXPECT_NE(gives, "error");
        } catch (const Error& e) {
            EXPECT_EQ(gives, "error");
            EXPECT_EQ(std::string(e.what()), std::string("wrong ") + c.key);
        }
    }
    // A holder that is no object has no members.
    EXPECT_EQ(&json::object_member(Json::array({1}), "0", [] {}), &json::empty_object());
    // An error callback that returns still ends the look-up in an error.
    EXPECT_THROW(json::object_member(holder, "word", [] {}), Error);
    EXPECT_TRUE(json::empty_object().is_object() && json::empty_object().empty());
}

TEST(Regex, UnicodeClassesAndAnchors) {
    static const re::Regex dotted(R"(^(\d+)\.(\d+)\s*(.*)$)");
    auto m = dotted.match("１.２ 方法");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->str(1), "１");
    EXPECT_EQ(m->str(3), "方法");
    static const re::Regex sp(R"(\s+)");
    EXPECT_EQ(sp.sub("a\u3000\u00a0b", [](const re::Match&) { return std::string(" "); }), "a b");
    static const re::Regex ci("abstract", re::IGNORECASE);
    EXPECT_TRUE(ci.match("ABSTRACT"));
    static const re::Regex opt("(a)|(b)");
    auto o = opt.search("b");
    ASSERT_TRUE(o);
    EXPECT_EQ(o->group(1), std::nullopt);
    EXPECT_EQ(o->group(2), "b");
    static const re::Regex word("章");
    auto w = word.search("第一章");
    ASSERT_TRUE(w);
    // Each character takes three bytes in UTF-8, so a byte offset would be 6.
    EXPECT_EQ(w->start(), 2);  // code points, not bytes
    EXPECT_FALSE(re::Regex("abc").fullmatch("abcd"));
}

TEST(Regex, IterationMatchesEmptyMatchesLikeRe) {
    static const re::Regex r("x*");
    // Empty matches at 0 and 1, then x at 2, an empty one at 3 right after it, and one at the end:
    // that gives the double dash between b and d.
    EXPECT_EQ(r.sub("abxd", [](const re::Match&) { return std::string("-"); }), "-a-b--d-");
    static const re::Regex ab("a*|b");
    // After the empty match at 0 the same place is tried again for a non-empty one, which lets the
    // second alternative find b.
    EXPECT_EQ(ab.findall("b"), (std::vector<std::string>{"", "b", ""}));
    static const re::Regex comma("[,，]");
    EXPECT_EQ(comma.split("a,b，c"), (std::vector<std::string>{"a", "b", "c"}));
    static const re::Regex g(R"((\d+)-(\d+))");
    EXPECT_EQ(g.sub("1-2 and 33-44", [](const re::Match& m) { return m.str(2) + ".." + m.str(1); }), "2..1 and 44..33");
    EXPECT_EQ(g.sub("1-2 3-4", [](const re::Match& m) { return m.str(1); }, 1), "1 3-4");
}

TEST(Regex, CatastrophicPatternEndsAsNoMatch) {
    // The nested repeats can split the run of a in exponentially many ways, and the final ! rules
    // each of them out. The answer must be a plain no match, not an endless search or an
    // exception.
    static const re::Regex evil("^(a+)+$");
    std::string s(5000, 'a');
    s += "!";
    EXPECT_FALSE(evil.match(s));
    EXPECT_NO_THROW(evil.search("\xff\xfe invalid utf8"));
}

TEST(Regex, AnchoredTestsOnALongTextReadOnlyWhatTheyNeed) {
    // Every empty match is followed by an anchored try at the same place; each once read the
    // whole rest of the text, so a long paragraph took time quadratic in its length.
    std::string s;
    for (int i = 0; i < 300000; ++i) s += "论";
    s += "12";
    static const re::Regex digits(R"(\d*)");
    const auto all = digits.finditer(s);
    // One empty match before each of the 300000 characters, then 12, then an empty match at the
    // end.
    ASSERT_EQ(all.size(), 300002u);
    EXPECT_EQ(all[300000].str(), "12");
    EXPECT_EQ(digits.sub(s, [](const re::Match& m) { return m.str().empty() ? "" : "#"; }).size(), s.size() - 1);
    static const re::Regex starts(R"(论+12)");
    EXPECT_TRUE(starts.match(s));
    EXPECT_TRUE(starts.fullmatch(s));
    EXPECT_FALSE(starts.fullmatch(s + " "));
    EXPECT_FALSE(starts.match(" " + s));
}

// A pattern runs interpreted at first and as machine code once it has served a number of
// matches: its answers stay the same across that change, on threads that race to it.
TEST(Regex, AnswersStayAlikeWhenMachineCodeTakesOverOnAnyThread) {
    static const re::Regex heading(R"(^第([一二三四五六七八九十]+)章\s*(\S.*)$)");
    static const re::Regex anywhere(R"(\d+(?:\.\d+)*)");
    const std::vector<std::string> texts = {"第三章 方法", "第十章", "1.2.3 引言", "无编号", "\xff 第一章 x"};
    auto answers = [&] {
        std::string out;
        // Each text adds its match, search and fullmatch results, closed by a semicolon: the first
        // gives 三|方法, then @- for no digits, then F;.
        for (const std::string& t : texts) {
            const auto m = heading.match(t);
            out += m ? m->str(1) + "|" + m->str(2) : "-";
            const auto f = anywhere.search(t);
            out += f ? "@" + std::to_string(f->start()) + f->str() : "@-";
            out += heading.fullmatch(t) ? "F;" : "f;";
        }
        return out;
    };
    const std::string first = answers();
    // Each thread writes only its own slot, so no lock is needed; the slots are read after the
    // joins.
    std::vector<std::string> seen(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 40; ++round) seen[t] = answers();
        });
    for (auto& th : threads) th.join();
    for (const std::string& s : seen) EXPECT_EQ(s, first);
    EXPECT_EQ(first, "三|方法@-F;-@-f;-@01.2.3f;-@-f;-@-f;");
}
