#include "companion/NumberFormat.h"

#include <charconv>
#include <cmath>

namespace Kiv::Common {

namespace {
// to_chars in general form follows the rules of printf's %g in the C locale, whatever locale
// the process runs under: fixed point while the decimal exponent after rounding lies in
// [−4, precision − 1], trailing zeros and a bare separator dropped, a sign and at least two
// exponent digits otherwise.
std::string General(double value, int precision, char exponentLetter, char decimalSeparator)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    if (value == 0)
        return "0"; // negative zero too
    char buffer[64];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision)
            .ptr;
    std::string text(buffer, end);
    for (char& ch : text) {
        if (ch == '.')
            ch = decimalSeparator;
        else if (ch == 'e')
            ch = exponentLetter;
    }
    return text;
}
} // namespace

std::string FormatG5(double value, char decimalSeparator)
{
    return General(value, 5, 'e', decimalSeparator);
}

std::string FormatG15(double value, char decimalSeparator)
{
    return General(value, 15, 'E', decimalSeparator);
}

} // namespace Kiv::Common
