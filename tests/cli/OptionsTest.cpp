#include "cli/Options.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "companion/NumberFormat.h"
#include "io/Choices.h"
#include "io/ParameterFile.h"

namespace Kiv::Application::Cli {
namespace {

using Kiv::Common::FormatG15;

// Other inputs that let an extreme value of this one pass the coupling rules.
std::vector<std::string> Room(Input id)
{
    switch (id) {
    case Input::FullWidth:
        return {"--diameter", "10"};
    case Input::D:
        return {"--full-width", "100000"};
    case Input::Z:
        return {"--z1", "10000", "--z2", "10000"};
    default:
        return {};
    }
}

// The input table's bounds are the front end's: every input takes its minimum and maximum and
// refuses one step of its decimals beyond either; so does --threads.
TEST(Options, AcceptExactlyTheInputTablesRange)
{
    for (const auto& spec : InputTable()) {
        if (spec.id == Input::LowerThreshold || spec.id == Input::UpperThreshold)
            continue; // the beam view's, no option
        SCOPED_TRACE(spec.option);
        const double step = std::pow(10.0, -spec.decimals);
        const auto parse  = [&](double v) {
            std::vector<std::string> args{"exec-z", "--" + std::string(spec.option), FormatG15(v)};
            for (const auto& a : Room(spec.id))
                args.push_back(a);
            return ParseOptions(args);
        };
        EXPECT_EQ(parse(spec.minimum).params.Get(spec.id), spec.minimum);
        EXPECT_EQ(parse(spec.maximum).params.Get(spec.id), spec.maximum);
        EXPECT_THROW(parse(spec.minimum - step), UsageError);
        EXPECT_THROW(parse(spec.maximum + step), UsageError);
    }
    EXPECT_EQ(ParseOptions({"exec-z", "--threads", "256"}).threads, 256);
    EXPECT_THROW(ParseOptions({"exec-z", "--threads", "257"}), UsageError);
    EXPECT_THROW(ParseOptions({"exec-z", "--threads", "-1"}), UsageError);
    EXPECT_EQ(ParseOptions({"exec-z", "--alpha1", "0.0"}).params.Get(Input::Alpha1), 0);
}

// The model is the specified one unless --model names the other; a batch's lines choose their
// own, so the batch command refuses the option.
TEST(Options, ModelDefaultsToSpecified)
{
    EXPECT_EQ(ParseOptions({"exec-z"}).params.model, Model::Specified);
    EXPECT_EQ(ParseOptions({"trace-z", "--model", "refined"}).params.model, Model::Refined);
    EXPECT_EQ(ParseOptions({"exec-z", "--model=specified"}).params.model, Model::Specified);
    EXPECT_THROW(ParseOptions({"exec-z", "--model", "Refined"}), UsageError);
    EXPECT_THROW(ParseOptions({"batch", "--model", "refined"}), UsageError);
}

// --speed1 and --speed2 (m/s) give wavelengths at the frequency the options end with, in any
// order, over a parameter file's wavelengths; beside --lambda1 or out of its range they are
// refused.
TEST(Options, SpeedsGiveWavelengthsAtTheFinalFrequency)
{
    struct Case
    {
        std::vector<std::string> args;
        double lambda1, lambda2;
    };
    const Case cases[] = {
        {{"exec-z", "--speed1", "1480"}, 14.8, 40},
        {{"exec-z", "--speed1", "1480", "--frequency", "50"}, 29.6, 40},
        {{"exec-z", "--frequency", "30", "--speed2=1000", "--speed1", "450"}, 15, 33.33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.size());
        const Parameters p = ParseOptions(c.args).params;
        EXPECT_EQ(p.Get(Input::Lambda1), c.lambda1);
        EXPECT_EQ(p.Get(Input::Lambda2), c.lambda2);
    }
    EXPECT_THROW(ParseOptions({"exec-z", "--speed1", "1480", "--lambda1", "15"}), UsageError);
    EXPECT_THROW(ParseOptions({"exec-z", "--speed2", "1"}), UsageError);
    EXPECT_THROW(ParseOptions({"exec-z", "--speed2", "-4000"}), UsageError);
    EXPECT_THROW(ParseOptions({"batch", "--speed1", "1480"}), UsageError);
    EXPECT_NE(UsageText().find("\n  --speed1 X, --speed2 X"), std::string::npos);
}

// --help names the same bounds, and does not pass 22 off as the half-angle's default.
TEST(Options, HelpShowsTheTableAndWhatLeavingOutHalfAngleMeans)
{
    const std::string help = UsageText();
    const auto line        = [&](const std::string& start) {
        const auto at = help.find("\n" + start);
        return at == std::string::npos ? std::string()
                                              : help.substr(at + 1, help.find('\n', at + 1) - at - 1);
    };
    EXPECT_NE(line("  --alpha1 X").find("21.1 E-15 s^2/m, [0, 10000], 1 decimals"),
              std::string::npos)
        << help;
    const std::string halfAngle = line("  --half-angle X");
    EXPECT_NE(halfAngle.find("flat disc unless given; deg, [0.1, 45]"), std::string::npos) << help;
    EXPECT_EQ(halfAngle.find("22"), std::string::npos) << halfAngle;
    EXPECT_NE(line("  --model M").find("specified (default) or refined"), std::string::npos)
        << help;
    EXPECT_NE(VersionText().find("1.0.0.0"), std::string::npos);
}

// The options take a choice by the words a parameter file gives it, and --help names both.
TEST(Options, ChoicesTakeTheParameterFilesWords)
{
    const std::string help = UsageText();
    for (const Io::Choice& c : Io::Choices()) {
        const std::string option(c.option);
        SCOPED_TRACE(option);
        for (const std::string_view word : {c.off, c.on}) {
            const Parameters given =
                ParseOptions({"exec-z", "--" + option, std::string(word)}).params;
            const Parameters read = Io::ParseParameters("{\"" + Io::FieldOfOption(option) +
                                                        "\": \"" + std::string(word) + "\"}");
            EXPECT_EQ(c.isOn(given), word == c.on);
            EXPECT_EQ(c.isOn(read), word == c.on);
        }
        EXPECT_THROW(ParseOptions({"exec-z", "--" + option, "neither"}), UsageError);
        const auto at = help.find("\n  --" + option + " ");
        ASSERT_NE(at, std::string::npos) << help;
        const std::string line = help.substr(at + 1, help.find('\n', at + 1) - at - 1);
        EXPECT_NE(line.find(std::string(c.off)), std::string::npos) << line;
        EXPECT_NE(line.find(std::string(c.on)), std::string::npos) << line;
    }
}

} // namespace
} // namespace Kiv::Application::Cli
