#pragma once

#include <string>
#include <vector>

namespace Kiv::Application::Cli {

// A number as JSON: 17 significant digits, so it reads back as the same double; NaN and the
// infinities, which JSON cannot spell, as null.
std::string JsonNumber(double value);
std::string JsonString(const std::string& text);
std::string JsonArray(const std::vector<double>& values);

// Builds one JSON object, a member per line at the given indentation.
class JsonObject
{
  public:
    explicit JsonObject(int indent = 0) : indent_(indent) {}
    JsonObject& Add(const std::string& key, double value);
    JsonObject& Add(const std::string& key, int value);
    JsonObject& Add(const std::string& key, bool value);
    JsonObject& Add(const std::string& key, const char* text);
    // value is already JSON.
    JsonObject& AddRaw(const std::string& key, const std::string& value);
    std::string Text() const;
    // The members on one line, for short records in a list.
    std::string Inline() const;

  private:
    int indent_;
    std::vector<std::pair<std::string, std::string>> members_;
};

} // namespace Kiv::Application::Cli
