#include "io/Json.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <unordered_set>

#include "companion/General.h"

namespace Kiv::Application::Io {

std::string JsonNumber(double value)
{
    if (!std::isfinite(value))
        return "null";
    if (value == 0)
        return "0"; // also for -0, which reads back as a different double in some readers
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string JsonString(std::string_view text)
{
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const char ch = text[i];
        char escaped[8];
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (static_cast<unsigned char>(ch) < 0x20) {
            std::snprintf(escaped, sizeof escaped, "\\u%04x", ch);
            out += escaped;
        } else if (const std::size_t length = Kiv::Common::General::Utf8Length(text, i);
                   length > 0) {
            out.append(text, i, length);
            i += length;
            continue;
        } else {
            // JSON text is UTF-8; a byte that is no part of it is spelt out as \xHH.
            std::snprintf(escaped, sizeof escaped, "\\\\x%02x", static_cast<unsigned char>(ch));
            out += escaped;
        }
        ++i;
    }
    return out + "\"";
}

std::string JsonArray(const std::vector<double>& values)
{
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i)
            out += ", ";
        out += JsonNumber(values[i]);
    }
    return out + "]";
}

std::string JsonCompact(std::string_view json)
{
    std::string out;
    out.reserve(json.size());
    bool inString = false;
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char ch = json[i];
        if (inString) {
            out += ch;
            if (ch == '\\' && i + 1 < json.size())
                out += json[++i];
            else if (ch == '"')
                inString = false;
        } else if (ch == '"') {
            inString = true;
            out += ch;
        } else if (ch != ' ' && ch != '\n' && ch != '\r' && ch != '\t') {
            out += ch;
        }
    }
    return out;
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

JsonObject& JsonObject::Add(const std::string& key, const std::string& text)
{
    return AddRaw(key, JsonString(text));
}

JsonObject& JsonObject::AddRaw(const std::string& key, const std::string& value)
{
    members_.emplace_back(key, value);
    return *this;
}

std::string JsonObject::Text() const
{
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

const JsonValue* JsonValue::Find(std::string_view key) const
{
    if (!IsObject())
        return nullptr;
    for (const auto& [name, member] : Members())
        if (name == key)
            return &member;
    return nullptr;
}

const JsonValue& JsonValue::operator[](std::string_view key) const
{
    if (const JsonValue* member = Find(key))
        return *member;
    throw std::out_of_range("no member '" + std::string(key) + "'");
}

const char* JsonValue::TypeName() const
{
    static const char* const names[] = {"null",   "true or false", "number",
                                        "string", "array",         "object"};
    return names[value.index()];
}

namespace {

// Recursive descent over the text; nesting is limited so a hostile file cannot exhaust the
// stack.
class Reader
{
  public:
    explicit Reader(std::string_view text) : text_(text) {}

    JsonValue Document()
    {
        JsonValue value = Value(0);
        SkipSpace();
        if (pos_ != text_.size())
            Fail("unexpected text after the end of the document");
        return value;
    }

  private:
    static constexpr int maxDepth = 200;

    [[noreturn]] void Fail(const std::string& reason) const
    {
        int line = 1, column = 1;
        for (std::size_t i = 0; i < pos_ && i < text_.size(); ++i) {
            if (text_[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        throw JsonError("at line " + std::to_string(line) + ", column " + std::to_string(column) +
                        ": " + reason);
    }

    // A character of the text for a message: the bytes that would not print as themselves (a
    // NUL would even end the message) by their value.
    static std::string Describe(char ch)
    {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte > 0x20 && byte < 0x7f)
            return std::string("character '") + ch + "'";
        char text[16];
        std::snprintf(text, sizeof text, "byte 0x%02x", byte);
        return text;
    }

    void SkipSpace()
    {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                       text_[pos_] == '\n' || text_[pos_] == '\r'))
            ++pos_;
    }

    bool Literal(std::string_view word)
    {
        if (text_.substr(pos_, word.size()) != word)
            return false;
        pos_ += word.size();
        return true;
    }

    JsonValue Value(int depth)
    {
        if (depth > maxDepth)
            Fail("nested too deeply");
        SkipSpace();
        if (pos_ >= text_.size())
            Fail(pos_ == 0 ? "empty document" : "unexpected end of the text");
        const char ch = text_[pos_];
        if (ch == '{')
            return {ObjectValue(depth)};
        if (ch == '[')
            return {ArrayValue(depth)};
        if (ch == '"')
            return {StringValue()};
        if (Literal("true"))
            return {true};
        if (Literal("false"))
            return {false};
        if (Literal("null"))
            return {nullptr};
        if (ch == '-' || (ch >= '0' && ch <= '9'))
            return {NumberValue()};
        Fail("unexpected " + Describe(ch));
    }

    JsonValue::Object ObjectValue(int depth)
    {
        JsonValue::Object object;
        // Looked up by hash, so that a line of many keys costs no more than its length.
        std::unordered_set<std::string> names;
        ++pos_;
        SkipSpace();
        if (pos_ < text_.size() && text_[pos_] == '}') {
            ++pos_;
            return object;
        }
        for (;;) {
            SkipSpace();
            if (pos_ >= text_.size() || text_[pos_] != '"')
                Fail("expected a member name in double quotes");
            std::string key = StringValue();
            if (!names.insert(key).second)
                Fail("member " + JsonString(key) + " is given twice");
            SkipSpace();
            if (pos_ >= text_.size() || text_[pos_] != ':')
                Fail("expected ':' after " + JsonString(key));
            ++pos_;
            JsonValue value = Value(depth + 1);
            object.emplace_back(std::move(key), std::move(value));
            SkipSpace();
            if (pos_ < text_.size() && text_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (pos_ < text_.size() && text_[pos_] == '}') {
                ++pos_;
                return object;
            }
            Fail("expected ',' or '}'");
        }
    }

    JsonValue::Array ArrayValue(int depth)
    {
        JsonValue::Array array;
        ++pos_;
        SkipSpace();
        if (pos_ < text_.size() && text_[pos_] == ']') {
            ++pos_;
            return array;
        }
        for (;;) {
            array.push_back(Value(depth + 1));
            SkipSpace();
            if (pos_ < text_.size() && text_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (pos_ < text_.size() && text_[pos_] == ']') {
                ++pos_;
                return array;
            }
            Fail("expected ',' or ']'");
        }
    }

    unsigned Hex4()
    {
        if (pos_ + 4 > text_.size())
            Fail("incomplete \\u escape");
        unsigned code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[pos_++];
            code <<= 4;
            if (c >= '0' && c <= '9')
                code |= c - '0';
            else if (c >= 'a' && c <= 'f')
                code |= c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                code |= c - 'A' + 10;
            else
                Fail("bad \\u escape");
        }
        return code;
    }

    static void AppendUtf8(std::string& out, unsigned code)
    {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xc0 | code >> 6);
            out += static_cast<char>(0x80 | (code & 0x3f));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xe0 | code >> 12);
            out += static_cast<char>(0x80 | (code >> 6 & 0x3f));
            out += static_cast<char>(0x80 | (code & 0x3f));
        } else {
            out += static_cast<char>(0xf0 | code >> 18);
            out += static_cast<char>(0x80 | (code >> 12 & 0x3f));
            out += static_cast<char>(0x80 | (code >> 6 & 0x3f));
            out += static_cast<char>(0x80 | (code & 0x3f));
        }
    }

    std::string StringValue()
    {
        std::string out;
        ++pos_;
        for (;;) {
            if (pos_ >= text_.size())
                Fail("unterminated string");
            const char ch = text_[pos_++];
            if (ch == '"')
                return out;
            if (static_cast<unsigned char>(ch) < 0x20)
                Fail("control character in a string");
            if (ch != '\\') {
                out += ch;
                continue;
            }
            if (pos_ >= text_.size())
                Fail("unterminated string");
            const char esc = text_[pos_++];
            switch (esc) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                unsigned code = Hex4();
                if (code >= 0xd800 && code < 0xdc00 && text_.substr(pos_, 2) == "\\u") {
                    pos_ += 2;
                    const unsigned low = Hex4();
                    if (low < 0xdc00 || low >= 0xe000)
                        Fail("bad surrogate pair");
                    code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
                }
                AppendUtf8(out, code);
                break;
            }
            default:
                Fail("bad escape: \\ followed by " + Describe(esc));
            }
        }
    }

    double NumberValue()
    {
        // JSON's grammar: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
        const std::size_t start = pos_;
        const auto digits       = [&] {
            const std::size_t from = pos_;
            while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9')
                ++pos_;
            return pos_ - from;
        };
        if (text_[pos_] == '-')
            ++pos_;
        const std::size_t intStart = pos_;
        const std::size_t intCount = digits();
        if (intCount == 0 || (intCount > 1 && text_[intStart] == '0'))
            Fail("bad number");
        if (pos_ < text_.size() && text_[pos_] == '.') {
            ++pos_;
            if (digits() == 0)
                Fail("bad number");
        }
        if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            ++pos_;
            if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-'))
                ++pos_;
            if (digits() == 0)
                Fail("bad number");
        }
        double value      = 0;
        const auto result = std::from_chars(text_.data() + start, text_.data() + pos_, value);
        if (result.ec == std::errc::result_out_of_range) {
            pos_ = start;
            Fail("number out of the range of a double");
        }
        return value;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

} // namespace

JsonValue ParseJson(std::string_view text)
{
    return Reader(text).Document();
}

} // namespace Kiv::Application::Io
