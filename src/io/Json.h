#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace Kiv::Application::Io {

// ---- Writing ---------------------------------------------------------------------------------

// A number as JSON: the shortest text that reads back as the same double (21.1, not
// 21.100000000000001); negative zero as 0; NaN and the infinities, which JSON cannot spell, as
// null.
std::string JsonNumber(double value);
// A string as JSON; bytes that are not UTF-8 (a file name's, a message quoting raw input) come
// out as the text \xHH, so that the output is always UTF-8.
std::string JsonString(std::string_view text);
std::string JsonArray(const std::vector<double>& values);
// The same JSON without the whitespace between tokens: one line, for JSON Lines.
std::string JsonCompact(std::string_view json);

// Builds one JSON object, a member per line at the given indentation.
class JsonObject
{
  public:
    explicit JsonObject(int indent = 0) : indent_(indent) {}
    JsonObject& Add(const std::string& key, double value);
    JsonObject& Add(const std::string& key, int value);
    JsonObject& Add(const std::string& key, bool value);
    JsonObject& Add(const std::string& key, const char* text);
    JsonObject& Add(const std::string& key, const std::string& text);
    // value is already JSON.
    JsonObject& AddRaw(const std::string& key, const std::string& value);
    std::string Text() const;
    // The members on one line, for short records in a list.
    std::string Inline() const;

  private:
    int indent_;
    std::vector<std::pair<std::string, std::string>> members_;
};

// ---- Reading ---------------------------------------------------------------------------------

// Text that is not JSON: the message says where ("at line 3, column 14: ...").
class JsonError : public std::runtime_error
{
  public:
    using std::runtime_error::runtime_error;
};

// One JSON value. Objects keep their members in the order read; a key given twice is refused
// when reading, so a lookup is unambiguous.
struct JsonValue
{
    using Array  = std::vector<JsonValue>;
    using Object = std::vector<std::pair<std::string, JsonValue>>;
    std::variant<std::nullptr_t, bool, double, std::string, Array, Object> value;

    bool IsNull() const { return std::holds_alternative<std::nullptr_t>(value); }
    bool IsBool() const { return std::holds_alternative<bool>(value); }
    bool IsNumber() const { return std::holds_alternative<double>(value); }
    bool IsString() const { return std::holds_alternative<std::string>(value); }
    bool IsArray() const { return std::holds_alternative<Array>(value); }
    bool IsObject() const { return std::holds_alternative<Object>(value); }
    // These throw std::bad_variant_access on another type.
    bool Bool() const { return std::get<bool>(value); }
    double Number() const { return std::get<double>(value); }
    const std::string& String() const { return std::get<std::string>(value); }
    const Array& Items() const { return std::get<Array>(value); }
    const Object& Members() const { return std::get<Object>(value); }
    // The member of an object, or nullptr when it has none of that name (or is no object).
    const JsonValue* Find(std::string_view key) const;
    // Throws std::out_of_range when missing.
    const JsonValue& operator[](std::string_view key) const;
    // "number", "string", "object", ... for messages.
    const char* TypeName() const;
};

// Parses one whole document (surrounding whitespace allowed). Throws JsonError.
JsonValue ParseJson(std::string_view text);

} // namespace Kiv::Application::Io
