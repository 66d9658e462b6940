#pragma once

#include <span>
#include <string>
#include <string_view>

#include "sim/Parameters.h"

namespace Kiv::Application::Io {

// An input given as one of two words, spelled alike by the front end's option
// ("--method numerical-integration"), its --help, parameter files and result documents
// ("method": "numerical-integration").
struct Choice
{
    std::string_view option; // the front-end option, without the dashes
    std::string_view off;    // the word of the default
    std::string_view on;     // the word of the other choice
    bool (*isOn)(const Parameters& p);
    void (*set)(Parameters& p, bool on);

    std::string_view WordOf(const Parameters& p) const { return isOn(p) ? on : off; }
    // Sets the choice its word names; false, leaving p as it was, for any other word.
    bool SetByWord(Parameters& p, std::string_view word) const;
};

enum class ChoiceId { Transducer, TransducerMethod, Method, Model };

// Every choice, in ChoiceId order.
std::span<const Choice> Choices();
const Choice& ChoiceOf(ChoiceId id);
// The choice with this front-end option or this field; nullptr for none.
const Choice* ChoiceByOption(std::string_view option);
const Choice* ChoiceByField(std::string_view field);

// The field an input takes in a parameter file or an inputs object: its front-end option with
// '_' for '-' ("full_width").
std::string FieldOfOption(std::string_view option);

} // namespace Kiv::Application::Io
