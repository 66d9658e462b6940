#include "companion/NumberFormat.h"

#include <cmath>
#include <cstdio>

namespace Kiv::Common {

namespace {
// printf's %g already follows the general-format rules: fixed point while the exponent after
// rounding lies in [−5 + 1, precision − 1], trailing zeros dropped, at least two exponent digits.
std::string General(double value, const char* format, char decimalSeparator)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    std::string text(buffer);
    if (text == "-0")
        text = "0";
    for (char& ch : text)
        if (ch == '.')
            ch = decimalSeparator;
    return text;
}
} // namespace

std::string FormatG5(double value, char decimalSeparator)
{
    return General(value, "%.5g", decimalSeparator);
}

std::string FormatG15(double value, char decimalSeparator)
{
    return General(value, "%.15G", decimalSeparator);
}

} // namespace Kiv::Common
