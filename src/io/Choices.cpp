#include "io/Choices.h"

#include <algorithm>
#include <array>

namespace Kiv::Application::Io {

bool Choice::SetByWord(Parameters& p, std::string_view word) const
{
    if (word != on && word != off)
        return false;
    set(p, word == on);
    return true;
}

std::span<const Choice> Choices()
{
    // Built on first use: the model's words are the core's own.
    static const std::array<Choice, 4> table{{
        {"transducer", "flat", "cap", [](const Parameters& p) { return p.Get(Flag::HalfAngle); },
         [](Parameters& p, bool on) { p.Set(Flag::HalfAngle, on); }},
        {"transducer-method", "levels", "integration",
         [](const Parameters& p) { return p.Get(Flag::NumericalIntegForTransducer); },
         [](Parameters& p, bool on) { p.Set(Flag::NumericalIntegForTransducer, on); }},
        {"method", "angular-spectrum", "numerical-integration",
         [](const Parameters& p) { return p.Get(Flag::NumericalIntegration); },
         [](Parameters& p, bool on) { p.Set(Flag::NumericalIntegration, on); }},
        {"model", ModelName(Model::Specified), ModelName(Model::Refined),
         [](const Parameters& p) { return p.model == Model::Refined; },
         [](Parameters& p, bool on) { p.model = on ? Model::Refined : Model::Specified; }},
    }};
    return table;
}

const Choice& ChoiceOf(ChoiceId id)
{
    return Choices()[static_cast<std::size_t>(id)];
}

const Choice* ChoiceByOption(std::string_view option)
{
    for (const Choice& c : Choices())
        if (c.option == option)
            return &c;
    return nullptr;
}

const Choice* ChoiceByField(std::string_view field)
{
    for (const Choice& c : Choices())
        if (FieldOfOption(c.option) == field)
            return &c;
    return nullptr;
}

std::string FieldOfOption(std::string_view option)
{
    std::string field(option);
    std::replace(field.begin(), field.end(), '-', '_');
    return field;
}

} // namespace Kiv::Application::Io
