#include "io/ParameterFile.h"

#include <algorithm>
#include <cmath>

#include "companion/KivException.h"
#include "companion/NumberFormat.h"
#include "io/Choices.h"
#include "io/StackFile.h"

namespace Kiv::Application::Io {

using Kiv::Common::FormatG15;
using Kiv::Common::KivException;

namespace {

struct FlagField
{
    std::string_view name;
    Flag flag;
};

// Check boxes written as true/false under their own names.
constexpr FlagField boolFields[] = {
    {"attenuation", Flag::Attenuation},
    {"show_sonic_beam", Flag::ShowSonicBeam},
    {"show_beam_profile", Flag::ShowBeamProfile},
};

[[noreturn]] void Bad(std::string_view field, const std::string& why)
{
    // Quoted as JSON, so that a name of any bytes stays on one line and whole.
    throw KivException("field " + JsonString(field) + ": " + why);
}

const char* Article(const JsonValue& v)
{
    return v.IsArray() || v.IsObject() ? "an " : "";
}

double NumberOf(std::string_view field, const JsonValue& v)
{
    if (!v.IsNumber())
        Bad(field, std::string("a number is expected, not ") + Article(v) + v.TypeName());
    return v.Number();
}

int WholeNumberOf(std::string_view field, const JsonValue& v)
{
    const double x = NumberOf(field, v);
    if (x != std::floor(x) || std::abs(x) > 1e9)
        Bad(field, FormatG15(x) + " is not a whole number");
    return static_cast<int>(x);
}

} // namespace

const SpeedField* SpeedFieldByName(std::string_view name)
{
    for (const SpeedField& field : speedFields)
        if (field.name == name)
            return &field;
    return nullptr;
}

double SpeedOf(const Parameters& p, Input lambda)
{
    // µm times MHz is m/s.
    return p.Get(lambda) * p.Get(Input::F);
}

double WavelengthOfSpeed(const Parameters& p, Input lambda, double speedMps)
{
    const InputSpec& spec   = Spec(lambda);
    const double f          = p.Get(Input::F);
    const double lambdaUm   = RoundToDecimals(speedMps / f, spec.decimals);
    const std::string gives = FormatG15(speedMps) + " m/s at " + FormatG15(f) + " MHz gives " +
                              (lambda == Input::Lambda1 ? "λ1 = " : "λ2 = ") + FormatG15(lambdaUm) +
                              " µm";
    if (!(speedMps > 0) || !std::isfinite(speedMps))
        throw KivException(FormatG15(speedMps) + " m/s is not a speed");
    if (!InputAccepts(lambda, lambdaUm))
        throw KivException(gives + ", out of range [" + FormatG15(spec.minimum) + ", " +
                           FormatG15(spec.maximum) + "]");
    return lambdaUm;
}

std::string FieldName(Input id)
{
    return FieldOfOption(Spec(id).option);
}

std::string InputsJson(const Parameters& p, const InputsFields& fields, int indent)
{
    JsonObject o(indent);
    const auto input  = [&](Input id) { o.Add(FieldName(id), p.Get(id)); };
    const auto choice = [&](ChoiceId id) {
        const Choice& c = ChoiceOf(id);
        o.Add(FieldOfOption(c.option), std::string(c.WordOf(p)));
    };
    input(Input::FullWidth);
    o.Add("grid", p.N());
    input(Input::HeightReso);
    input(Input::D);
    choice(ChoiceId::Transducer);
    input(Input::HalfAngle);
    choice(ChoiceId::TransducerMethod);
    input(Input::F);
    input(Input::Z1);
    input(Input::Z2);
    input(Input::Lambda1);
    input(Input::Lambda2);
    if (fields.speeds) {
        o.Add("speed1", SpeedOf(p, Input::Lambda1));
        o.Add("speed2", SpeedOf(p, Input::Lambda2));
    }
    o.Add("attenuation", p.Get(Flag::Attenuation));
    input(Input::Alpha1);
    input(Input::Alpha2);
    input(Input::R1);
    input(Input::R2);
    if (fields.depth)
        input(Input::Z);
    input(Input::BeamRange);
    choice(ChoiceId::Method);
    choice(ChoiceId::Model);
    if (!p.specimen.empty())
        o.Add("wave", std::string(WaveName(p.wave)));
    if (fields.window) {
        input(Input::LowerThreshold);
        input(Input::UpperThreshold);
        o.Add("show_sonic_beam", p.Get(Flag::ShowSonicBeam));
        o.Add("show_beam_profile", p.Get(Flag::ShowBeamProfile));
    }
    if (fields.threads > 0)
        o.Add("threads", fields.threads);
    return o.Text();
}

std::string ParameterFileText(const Parameters& p)
{
    // The version goes first, where a reader looks.
    std::string inputs = InputsJson(p, {.depth = true, .window = true});
    if (!p.specimen.empty())
        inputs.insert(inputs.rfind("\n}"),
                      ",\n  " + JsonString(layersField) + ": " + LayersJson(StackOf(p), 2));
    return "{\n  " + JsonString(versionField) + ": " + std::to_string(parameterFileVersion) + "," +
           inputs.substr(1) + "\n";
}

bool ParametersRead::Has(std::string_view field) const
{
    return std::find(given.begin(), given.end(), field) != given.end();
}

ParametersRead ReadInputs(const JsonValue& object, const Parameters& base,
                          std::initializer_list<std::string_view> alsoAllowed)
{
    if (!object.IsObject())
        throw KivException(std::string("the parameters must be a JSON object, not ") +
                           Article(object) + object.TypeName());
    ParametersRead read{base, {}, std::nullopt, std::nullopt};
    // Everything written before there was a choice was computed by the specified model, so an
    // object without the field means that one, whatever the base holds.
    read.params.model    = Model::Specified;
    bool transducerGiven = false, halfAngleGiven = false;
    std::vector<std::pair<const SpeedField*, double>> speeds;
    for (const auto& [name, value] : object.Members()) {
        read.given.push_back(name);
        if (std::find(alsoAllowed.begin(), alsoAllowed.end(), name) != alsoAllowed.end())
            continue;
        bool known = false;
        for (const auto& spec : InputTable()) {
            if (FieldName(spec.id) != name)
                continue;
            const double rounded = RoundToDecimals(NumberOf(name, value), spec.decimals);
            if (!InputAccepts(spec.id, rounded))
                Bad(name, FormatG15(value.Number()) + " is out of range [" +
                              FormatG15(spec.minimum) + ", " + FormatG15(spec.maximum) + "]");
            read.params.Set(spec.id, rounded);
            halfAngleGiven = halfAngleGiven || spec.id == Input::HalfAngle;
            known          = true;
        }
        for (const auto& f : boolFields) {
            if (f.name != name)
                continue;
            if (!value.IsBool())
                Bad(name, std::string("true or false is expected, not ") + Article(value) +
                              value.TypeName());
            read.params.Set(f.flag, value.Bool());
            known = true;
        }
        if (const SpeedField* speed = SpeedFieldByName(name)) {
            speeds.push_back({speed, NumberOf(name, value)});
            known = true;
        }
        if (const Choice* c = ChoiceByField(name)) {
            if (!value.IsString() || !c->SetByWord(read.params, value.String()))
                Bad(name, "\"" + std::string(c->off) + "\" or \"" + std::string(c->on) +
                              "\" is expected");
            transducerGiven = transducerGiven || c == &ChoiceOf(ChoiceId::Transducer);
            known           = true;
        }
        if (name == "grid") {
            const int n = WholeNumberOf(name, value);
            if (n != 256 && n != 512 && n != 1024)
                Bad(name, std::to_string(n) + " is not a grid size: use 256, 512 or 1024");
            read.params.fullPixelWidth = n;
            known                      = true;
        } else if (name == "layers") {
            read.layers = value;
            known       = true;
        } else if (name == "wave") {
            const auto wave = value.IsString() ? WaveByName(value.String()) : std::nullopt;
            if (!wave)
                Bad(name, "\"longitudinal\", \"shear\" or \"both\" is expected");
            read.params.wave = *wave;
            known            = true;
        } else if (name == "threads") {
            const int threads = WholeNumberOf(name, value);
            if (threads < 0 || threads > maxThreads)
                Bad(name, std::to_string(threads) + " is out of range [0, " +
                              std::to_string(maxThreads) + "]");
            read.threads = threads;
            known        = true;
        }
        if (!known)
            Bad(name, "unknown field");
    }
    if (halfAngleGiven && !transducerGiven)
        read.params.Set(Flag::HalfAngle, true);
    // After every field: the frequency may come after the speed.
    for (const auto& [speed, value] : speeds) {
        double lambdaUm = 0;
        try {
            lambdaUm = WavelengthOfSpeed(read.params, speed->lambda, value);
        } catch (const KivException& e) {
            Bad(speed->name, e.Message());
        }
        const std::string lambdaField = FieldName(speed->lambda);
        if (read.Has(lambdaField) && read.params.Get(speed->lambda) != lambdaUm)
            Bad(speed->name, FormatG15(value) + " m/s gives " + FormatG15(lambdaUm) +
                                 " µm at the frequency given, but \"" + lambdaField + "\" is " +
                                 FormatG15(read.params.Get(speed->lambda)));
        read.params.Set(speed->lambda, lambdaUm);
    }
    return read;
}

ParametersRead ReadParameterFile(std::string_view text, const Parameters& base)
{
    JsonValue document;
    try {
        document = ParseJson(text);
    } catch (const JsonError& e) {
        throw KivException(std::string("not JSON: ") + e.what());
    }
    if (!document.IsObject())
        throw KivException(std::string("the parameters must be a JSON object, not ") +
                           Article(document) + document.TypeName());
    // A result document: its inputs are the parameters, with the layers beside them; the rest
    // is what they gave.
    if (const JsonValue* inputs = document.Find("inputs")) {
        ParametersRead read = ReadInputs(*inputs, base);
        if (const JsonValue* layers = document.Find("layers"))
            read.layers = *layers;
        return read;
    }
    if (const JsonValue* version = document.Find(versionField)) {
        if (!version->IsNumber() || version->Number() != parameterFileVersion)
            Bad(versionField,
                "unknown version " +
                    (version->IsNumber() ? FormatG15(version->Number())
                                         : std::string(Article(*version)) + version->TypeName()) +
                    "; this program reads version " + std::to_string(parameterFileVersion));
    }
    return ReadInputs(document, base, {versionField});
}

Parameters ParseParameters(std::string_view text)
{
    return ReadParameterFile(text).params;
}

} // namespace Kiv::Application::Io
