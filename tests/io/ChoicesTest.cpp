#include "io/Choices.h"

#include <string>

#include <gtest/gtest.h>

#include "io/Json.h"
#include "io/ParameterFile.h"

namespace Kiv::Application::Io {
namespace {

// The fields and words as the manual and the documents already written spell them: each state
// of a choice is written by its word and read back from it, starting from the other state.
TEST(Choices, SpellTheDocumentedWords)
{
    const struct
    {
        ChoiceId id;
        const char* field;
        const char* off;
        const char* on;
    } documented[] = {
        {ChoiceId::Transducer, "transducer", "flat", "cap"},
        {ChoiceId::TransducerMethod, "transducer_method", "levels", "integration"},
        {ChoiceId::Method, "method", "angular-spectrum", "numerical-integration"},
        {ChoiceId::Model, "model", "specified", "refined"},
    };
    ASSERT_EQ(Choices().size(), std::size(documented));
    for (const auto& d : documented) {
        SCOPED_TRACE(d.field);
        const Choice& c = ChoiceOf(d.id);
        EXPECT_EQ(ChoiceByField(d.field), &c);
        for (const bool on : {false, true}) {
            const std::string word = on ? d.on : d.off;
            Parameters p           = Parameters::Defaults();
            c.set(p, on);
            EXPECT_EQ(ParseJson(InputsJson(p, {}))[d.field].String(), word);
            Parameters base = Parameters::Defaults();
            c.set(base, !on);
            const std::string file = "{\"" + std::string(d.field) + "\": \"" + word + "\"}";
            EXPECT_EQ(c.isOn(ReadParameterFile(file, base).params), on);
        }
    }
}

} // namespace
} // namespace Kiv::Application::Io
