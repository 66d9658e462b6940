#include "io/ParameterFile.h"

#include <cmath>

#include <gtest/gtest.h>

#include "companion/KivException.h"
#include "io/Json.h"
#include "io/ResultDocument.h"

namespace Kiv::Application::Io {
namespace {

using Kiv::Common::KivException;

Parameters Changed()
{
    Parameters p     = Parameters::Defaults();
    p.fullPixelWidth = 1024;
    for (const auto& spec : InputTable())
        p.Set(spec.id, spec.maximum); // every value differs from its default
    p.Set(Input::Alpha1, 0);
    p.Set(Input::Z, 1234.56);
    for (std::size_t f = 0; f < flagCount; ++f)
        p.flags[f] = !Parameters::Defaults().flags[f];
    p.model = Model::Refined;
    return p;
}

// What is saved loads back to the same values, bit for bit, from each form a file may take.
TEST(ParameterFile, RoundTripsFromEveryForm)
{
    const Parameters p     = Changed();
    const std::string file = ParameterFileText(p);
    EXPECT_EQ(file.rfind("{\n  \"parameters_version\": 1,\n", 0), 0u) << file;
    const auto check = [&](const Parameters& read) {
        EXPECT_EQ(read.values, p.values);
        EXPECT_EQ(read.flags, p.flags);
        EXPECT_EQ(read.fullPixelWidth, p.fullPixelWidth);
        EXPECT_EQ(read.model, p.model);
    };
    check(ParseParameters(file));
    check(ParseParameters(JsonCompact(InputsJson(p, {.window = true}))));
    // A result document: its inputs (without the window's fields) are used.
    RunResult result;
    result.params             = p;
    result.threads            = 3;
    const ParametersRead read = ReadParameterFile(ResultJson(result, "velmaris-sim"));
    EXPECT_EQ(read.threads, 3);
    EXPECT_EQ(read.params.model, Model::Refined);
    for (const auto& spec : InputTable()) {
        if (spec.id != Input::LowerThreshold && spec.id != Input::UpperThreshold) {
            EXPECT_EQ(read.params.Get(spec.id), p.Get(spec.id)) << spec.option;
        }
    }
    // Fields left out keep their defaults; a half-angle alone means a cap.
    const Parameters partial = ParseParameters(R"({"z": 100, "half_angle": 30})");
    EXPECT_EQ(partial.Get(Input::Z), 100);
    EXPECT_TRUE(partial.Get(Flag::HalfAngle));
    EXPECT_EQ(partial.Get(Input::F), 100);
    EXPECT_FALSE(
        ParseParameters(R"({"half_angle": 30, "transducer": "flat"})").Get(Flag::HalfAngle));
}

// Files from before the model choice carry no "model": they were computed by the specified
// model, so that is what they mean, also when read over a base that holds the refined one.
TEST(ParameterFile, MissingModelMeansSpecified)
{
    Parameters refined = Parameters::Defaults();
    refined.model      = Model::Refined;
    struct Case
    {
        const char* text;
        Model model;
    };
    const Case cases[] = {
        {R"({"parameters_version": 1, "z": 100})", Model::Specified},
        {R"({"inputs": {"z": 100}})", Model::Specified},
        {R"({"z": 100, "model": "refined"})", Model::Refined},
        {R"({"z": 100, "model": "specified"})", Model::Specified},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ParametersRead read = ReadParameterFile(c.text, refined);
        EXPECT_EQ(read.params.model, c.model);
        EXPECT_EQ(read.params.Get(Input::Z), 100);
    }
}

// A speed gives its wavelength V/f at the frequency the object ends with, rounded to the
// wavelength's two decimals; beside its wavelength, as a result document echoes both, the two
// must agree, and then a document read back runs the same inputs.
TEST(ParameterFile, SpeedsGiveWavelengths)
{
    struct Case
    {
        const char* text;
        double lambda1, lambda2;
    };
    const Case cases[] = {
        {R"({"speed1": 1480})", 14.8, 40},
        {R"({"speed1": 1480, "speed2": 6300, "frequency": 50})", 29.6, 126},
        {R"({"frequency": 30, "speed2": 1000})", 15, 33.33},
        {R"({"lambda1": 14.8, "speed1": 1480})", 14.8, 40},
        {R"({"inputs": {"lambda2": 33.33, "speed2": 999.9, "frequency": 30}})", 15, 33.33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Parameters p = ParseParameters(c.text);
        EXPECT_EQ(p.Get(Input::Lambda1), c.lambda1);
        EXPECT_EQ(p.Get(Input::Lambda2), c.lambda2);
    }
    RunResult result;
    result.params.Set(Input::F, 37.5);
    result.params.Set(Input::Lambda1, 39.99);
    result.params.Set(Input::Lambda2, 106.67);
    EXPECT_EQ(ParseParameters(ResultJson(result, "velmaris")).values, result.params.values);
}

// Each kind of bad file is refused with a text naming the first bad field and why.
TEST(ParameterFile, RefusesBadFilesNamingTheField)
{
    struct Case
    {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"{\"z\": 1", "not JSON: at line 1, column 8"},
        {"[1, 2]", "must be a JSON object, not an array"},
        {R"({"parameters_version": 2, "z": 1})", "field \"parameters_version\": unknown version 2"},
        {R"({"parameters_version": "1"})", "unknown version string"},
        {R"({"z": "100"})", "field \"z\": a number is expected, not string"},
        {R"({"attenuation": 1})", "field \"attenuation\": true or false is expected"},
        {R"({"method": "fast"})", "field \"method\": \"angular-spectrum\" or"},
        {R"({"model": "exact"})", "field \"model\": \"specified\" or \"refined\" is expected"},
        {R"({"model": 1})", "field \"model\": \"specified\" or \"refined\" is expected"},
        {R"({"alpha1": 10000.06})", "field \"alpha1\": 10000.06 is out of range [0, 10000]"},
        {R"({"z1": 0.4})", "field \"z1\": 0.4 is out of range [1, 10000]"},
        {R"({"grid": 300})", "field \"grid\": 300 is not a grid size"},
        {R"({"grid": 512.5})", "field \"grid\": 512.5 is not a whole number"},
        {R"({"threads": 257})", "field \"threads\": 257 is out of range [0, 256]"},
        {R"({"diametre": 10})", "field \"diametre\": unknown field"},
        {R"({"z": 1, "f": 2, "alpha2": -1})", "field \"f\": unknown field"},
        // A name of any bytes stays whole and on one line.
        {R"({"z\u0000": 1})", "field \"z\\u0000\": unknown field"},
        {R"({"a\nb": 1})", "field \"a\\u000ab\": unknown field"},
        {R"({"inputs": {"r1": 1000}})", "field \"r1\": 1000 is out of range"},
        {R"({"inputs": 5})", "must be a JSON object, not number"},
        {R"({"speed1": "1480"})", "field \"speed1\": a number is expected"},
        {R"({"speed1": 0})", "field \"speed1\": 0 m/s is not a speed"},
        {R"({"speed2": 1, "frequency": 100})",
         "field \"speed2\": 1 m/s at 100 MHz gives λ2 = 0.01 µm, out of range [0.1, 1000000]"},
        {R"({"lambda1": 15, "speed1": 1480})",
         "field \"speed1\": 1480 m/s gives 14.8 µm at the frequency given, but \"lambda1\" is 15"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ParseParameters(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const KivException& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// The input table's bounds are the only bounds: each minimum and maximum is taken, one step of
// the input's decimals beyond either is refused. "threads" takes 0 (one per core) to 256, as the
// front end's --threads does; 257 is among the bad files above.
TEST(ParameterFile, AcceptsExactlyTheInputTablesRange)
{
    for (const auto& spec : InputTable()) {
        SCOPED_TRACE(spec.option);
        const double step = std::pow(10.0, -spec.decimals);
        const auto read   = [&](double v) {
            return ParseParameters("{\"" + FieldName(spec.id) + "\": " + JsonNumber(v) + "}");
        };
        EXPECT_EQ(read(spec.minimum).Get(spec.id), spec.minimum);
        EXPECT_EQ(read(spec.maximum).Get(spec.id), spec.maximum);
        EXPECT_THROW(read(spec.minimum - step), KivException);
        EXPECT_THROW(read(spec.maximum + step), KivException);
    }
    EXPECT_EQ(ReadParameterFile(R"({"threads": 0})").threads, 0);
    EXPECT_EQ(ReadParameterFile(R"({"threads": 256})").threads, 256);
    EXPECT_THROW(ReadParameterFile(R"({"threads": -1})"), KivException);
}

} // namespace
} // namespace Kiv::Application::Io
