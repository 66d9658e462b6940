#include <limits>

#include <gtest/gtest.h>

#include "beam/ProfileText.h"
#include "cli/Json.h"

namespace Kiv::Application::Cli {
namespace {

// 17 significant digits read back as the same double; JSON has no spelling for NaN or infinity.
TEST(OutputFormat, JsonNumbersRoundTripAndNonFiniteIsNull)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double value;
        const char* text;
    };
    for (const Case& c :
         {Case{100, "100"}, Case{0.1, "0.10000000000000001"}, Case{2378.90625, "2378.90625"},
          Case{-1.5e-300, "-1.5000000000000001e-300"},
          Case{std::numeric_limits<double>::quiet_NaN(), "null"}, Case{inf, "null"},
          Case{-inf, "null"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(JsonNumber(c.value), c.text);
    }
    EXPECT_EQ(JsonString("a\"b\\c\n"), "\"a\\\"b\\\\c\\u000a\"");
}

// The profile file is the window's clipboard text: fifteen digits, '.' separator, CR LF after
// every value including the last.
TEST(OutputFormat, ProfileTextIsTheClipboardFormat)
{
    EXPECT_EQ(MakeProfileText({0.1, 1.5e-05, 123456789012345, 0, 1.0 / 3, 2e15}, '.'),
              "0.1\r\n1.5E-05\r\n123456789012345\r\n0\r\n0.333333333333333\r\n2E+15\r\n");
    EXPECT_EQ(MakeProfileText(std::vector<double>{}, '.'), "");
}

} // namespace
} // namespace Kiv::Application::Cli
