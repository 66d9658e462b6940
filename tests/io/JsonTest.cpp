#include "io/Json.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace Kiv::Application::Io {
namespace {

// The shortest text that reads back as the same double; no negative zero; JSON has no
// spelling for NaN or infinity.
TEST(Json, NumbersAreShortestRoundTripWithoutNegativeZero)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double value;
        const char* text;
    };
    for (const Case& c :
         {Case{100, "100"}, Case{21.1, "21.1"}, Case{0.1, "0.1"}, Case{2378.90625, "2378.90625"},
          Case{-1.5e-300, "-1.5e-300"}, Case{-0.0, "0"}, Case{1.0 / 3, "0.3333333333333333"},
          Case{std::numeric_limits<double>::quiet_NaN(), "null"}, Case{inf, "null"},
          Case{-inf, "null"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(JsonNumber(c.value), c.text);
    }
    // Read back exactly, through our own reader.
    for (const double v : {21.1, 91.2, 1.0 / 3, 6.02214076e23, 4.9e-324, 0.1 + 0.2})
        EXPECT_EQ(ParseJson(JsonNumber(v)).Number(), v) << JsonNumber(v);
    EXPECT_EQ(JsonString("a\"b\\c\n"), "\"a\\\"b\\\\c\\u000a\"");
}

// JSON text is UTF-8 whatever the bytes of a string: well-formed sequences pass, every other
// byte is spelt out as the text \xHH.
TEST(Json, StringsAreUtf8WhateverTheirBytes)
{
    struct Case
    {
        std::string bytes, json;
    };
    const Case cases[] = {
        {"caf\xc3\xa9 \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xf0\x9f\x98\x80\""},
        {"\xff", "\"\\\\xff\""},
        {"a\xc3", "\"a\\\\xc3\""},                                // cut short
        {"\xc0\xaf", "\"\\\\xc0\\\\xaf\""},                       // overlong '/'
        {"\xed\xa0\x80", "\"\\\\xed\\\\xa0\\\\x80\""},            // a surrogate
        {"\xf4\x90\x80\x80", "\"\\\\xf4\\\\x90\\\\x80\\\\x80\""}, // beyond U+10FFFF
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(JsonString(c.bytes), c.json);
    }
}

TEST(Json, ReadsWhatItWritesAndCompactsToOneLine)
{
    JsonObject inner(2);
    inner.Add("x", 1.5).Add("s", std::string("a b\"}")).Add("on", true);
    JsonObject outer;
    outer.AddRaw("inner", inner.Text()).AddRaw("list", JsonArray({1, -0.0, 2.5}));
    const std::string text = outer.Text();
    const std::string line = JsonCompact(text);
    EXPECT_EQ(line, R"({"inner":{"x":1.5,"s":"a b\"}","on":true},"list":[1,0,2.5]})");
    for (const std::string& t : {text, line}) {
        const JsonValue v = ParseJson(t);
        EXPECT_EQ(v["inner"]["s"].String(), "a b\"}");
        EXPECT_TRUE(v["inner"]["on"].Bool());
        ASSERT_EQ(v["list"].Items().size(), 3u);
        EXPECT_EQ(v["list"].Items()[2].Number(), 2.5);
        EXPECT_EQ(v.Find("missing"), nullptr);
    }
    EXPECT_EQ(ParseJson(R"("\u00e9\ud83d\ude00\/")").String(), "\xc3\xa9\xf0\x9f\x98\x80/");
}

// Anything that is not one JSON document is refused, saying where.
TEST(Json, RefusesWhatIsNotJson)
{
    struct Case
    {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"", "at line 1, column 1: empty document"},
        {"{\"a\": 1,}", "expected a member name"},
        {"{\"a\": 1 \"b\": 2}", "expected ',' or '}'"},
        {"{\"a\": 1, \"a\": 2}", "member \"a\" is given twice"},
        {"{\"a\\u0000\": 1, \"a\\u0000\": 2}", "member \"a\\u0000\" is given twice"},
        {"[1, 2", "expected ',' or ']'"},
        {"01", "bad number"},
        {"1.", "bad number"},
        {"-", "bad number"},
        {"1e999", "out of the range"},
        {"NaN", "unexpected character 'N'"},
        {"\"abc", "unterminated string"},
        {"\"a\tb\"", "control character"},
        {"{}\n{}", "at line 2, column 1: unexpected text after the end"},
        {"tru", "unexpected character 't'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ParseJson(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const JsonError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(ParseJson(std::string(100000, '[')), JsonError);
    // A byte that would not print as itself is named by its value; a NUL would end the message.
    for (const auto& [text, message] :
         {std::pair{std::string("[\0]", 3), "at line 1, column 2: unexpected byte 0x00"},
          std::pair{std::string("\xff"), "at line 1, column 1: unexpected byte 0xff"}}) {
        try {
            ParseJson(text);
            ADD_FAILURE() << "accepted";
        } catch (const JsonError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
}

} // namespace
} // namespace Kiv::Application::Io
