#include "companion/NumberFormat.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

using Kiv::Common::FormatG15;
using Kiv::Common::FormatG5;

namespace {
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity   = std::numeric_limits<double>::infinity();

struct Case
{
    double value;
    char separator;
    const char* expected;
};

void Check(std::string (*format)(double, char), const Case& c)
{
    SCOPED_TRACE(testing::Message() << c.value << " with '" << c.separator << "'");
    EXPECT_EQ(format(c.value, c.separator), c.expected);
}
} // namespace

TEST(NumberFormat, FiveSignificantDigits)
{
    const Case cases[] = {
        {100, '.', "100"},
        {2378.90625, '.', "2378.9"},
        {123456, '.', "1.2346e+05"},
        {0.00001234, '.', "1.234e-05"},
        {2378.90625, ',', "2378,9"},
        {0.00001234, ',', "1,234e-05"},
        {99999.4, '.', "99999"}, // exponent 4: still fixed point
        {99999.5, '.', "1e+05"}, // rounds up to exponent 5
        {0.0001, '.', "0.0001"}, // exponent −4: fixed point
        {0.000099999, '.', "9.9999e-05"},
        {1.0, '.', "1"}, // no bare separator
        {-0.5, ',', "-0,5"},
        {1e100, '.', "1e+100"},
        {0, '.', "0"},
        {-0.0, '.', "0"},
        {notANumber, '.', "NaN"},
        {infinity, '.', "Infinity"},
        {-infinity, '.', "-Infinity"},
    };
    for (const auto& c : cases)
        Check(FormatG5, c);
}

TEST(NumberFormat, FifteenSignificantDigits)
{
    const Case cases[] = {
        {1.5e-5, '.', "1.5E-05"},
        {1.5e-5, ',', "1,5E-05"},
        {0.0001, '.', "0.0001"}, // exponent −4: fixed point
        {0.1, '.', "0.1"},
        {0.1 + 0.2, '.', "0.3"},                       // rounded to 15 digits
        {std::nextafter(3300.0, 4000.0), ',', "3300"}, // a last-bit depth shows as the whole value
        {123456789012345, '.', "123456789012345"},
        {1e15, '.', "1E+15"}, // exponent 15: scientific
        {-2.25, ',', "-2,25"},
        {1e-300, '.', "1E-300"},
        {0, '.', "0"},
        {-0.0, ',', "0"},
        {notANumber, '.', "NaN"},
        {infinity, '.', "Infinity"},
        {-infinity, ',', "-Infinity"},
    };
    for (const auto& c : cases)
        Check(FormatG15, c);
}
