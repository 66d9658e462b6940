/*
 * Writes JSON text by hand. Numbers, escaped strings and arrays of numbers come out as standalone
 * pieces. JsonObject keeps key and finished-value pairs in the order they were added, and joins
 * them either one per line or all on a single line. Because each value is stored as finished JSON
 * text, an inner object's Text or Inline output can go into an outer object through AddRaw.
 */
#include "cli/Json.h"

#include <cmath>
#include <cstdio>

namespace Kiv::Application::Cli {

std::string JsonNumber(double value)
{
    if (!std::isfinite(value))
        return "null";
    char buffer[32];
    // %.17g fits easily in 32 bytes; even a long value such as -1.2345678901234567e-308 takes
    // under 25 characters.
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

std::string JsonString(const std::string& text)
{
    std::string out = "\"";
    for (const char ch : text) {
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (static_cast<unsigned char>(ch) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", ch);
            out += escaped;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

std::string JsonArray(const std::vector<double>& values)
{
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i)
        out += (i ? ", " : "") + JsonNumber(values[i]);
    return out + "]";
}

JsonObject& JsonObject::Add(const std::string& key, double value)
{
    return AddRaw(key, JsonNumber(value));
}

JsonObject& JsonObject::Add(const std::string& key, int value)
{
    return AddRaw(key, std::to_string(value));
}

JsonObject& JsonObject::Add(const std::string& key, bool value)
{
    return AddRaw(key, value ? "true" : "false");
}

JsonObject& JsonObject::Add(const std::string& key, const char* text)
{
    return AddRaw(key, JsonString(text));
}

JsonObject& JsonObject::AddRaw(const std::string& key, const std::string& value)
{
    // Keys are not checked for repeats: adding the same key twice emits both members, in the order
    // added.
    members_.emplace_back(key, value);
    return *this;
}

std::string JsonObject::Text() const
{
    // Members sit two spaces deeper than the closing brace: with indent 2, members start at column
    // 4 and the brace at column 2. The opening brace carries no indentation, and no newline
    // follows the closing one.
    const std::string inner(indent_ + 2, ' ');
    std::string out = "{\n";
    for (std::size_t i = 0; i < members_.size(); ++i)
        out += inner + JsonString(members_[i].first) + ": " + members_[i].second +
               (i + 1 < members_.size() ? ",\n" : "\n");
    return out + std::string(indent_, ' ') + "}";
}

std::string JsonObject::Inline() const
{
    std::string out = "{";
    for (std::size_t i = 0; i < members_.size(); ++i)
        out += (i ? ", " : "") + JsonString(members_[i].first) + ": " + members_[i].second;
    return out + "}";
}

} // namespace Kiv::Application::Cli
