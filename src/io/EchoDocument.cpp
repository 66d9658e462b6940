#include "io/EchoDocument.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "companion/KivException.h"
#include "io/Choices.h"
#include "io/ParameterFile.h"
#include "io/StackFile.h"
#include "io/Version.h"

namespace Kiv::Application::Io {

using Kiv::Common::KivException;

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// The inputs an echo reads besides its stack: the frequency, the attenuation switch and the lens.
std::string EchoInputsJson(const Parameters& p)
{
    JsonObject inputs(2);
    inputs.Add(FieldName(Input::F), p.Get(Input::F))
        .Add("attenuation", p.Get(Flag::Attenuation))
        .Add(FieldName(Input::D), p.Get(Input::D));
    const Choice& transducer = ChoiceOf(ChoiceId::Transducer);
    inputs.Add(FieldOfOption(transducer.option), std::string(transducer.WordOf(p)));
    if (p.Get(Flag::HalfAngle))
        inputs.Add(FieldName(Input::HalfAngle), p.Get(Input::HalfAngle));
    return inputs.Text();
}

std::vector<double> Numbers(const JsonValue& value, const std::string& field)
{
    if (!value.IsArray())
        throw KivException("field " + JsonString(field) + ": a list of numbers is expected");
    std::vector<double> numbers;
    for (const JsonValue& item : value.Items()) {
        if (!item.IsNumber() || !std::isfinite(item.Number()))
            throw KivException("field " + JsonString(field) + ": a list of numbers is expected");
        numbers.push_back(item.Number());
    }
    return numbers;
}

} // namespace

std::string VzJson(const VzResult& result, const std::string& program)
{
    JsonObject units(2);
    units.Add("z", "um, from the rim plane to the specimen")
        .Add("v_magnitude", "1: the power the lens radiates, all returned in phase")
        .Add("v_phase", "rad")
        .Add("v_db", "dB below the largest magnitude")
        .Add("speed", "m/s")
        .Add("period", "um");
    const Echo::VzCurve& c = result.curve;
    std::vector<double> magnitude, phase, db;
    for (const Echo::Complex& v : c.v) {
        magnitude.push_back(std::abs(v));
        phase.push_back(std::arg(v));
    }
    const double largest = *std::max_element(magnitude.begin(), magnitude.end());
    for (double m : magnitude)
        db.push_back(20 * std::log10(m / largest));
    const Echo::Lens lens = Echo::LensOf(result.params);
    const auto& wave      = result.rayleigh;
    JsonObject document;
    document.Add("program", program)
        .Add("version", Version::version)
        .Add("command", "vz")
        .AddRaw("units", units.Text())
        .AddRaw("inputs", EchoInputsJson(result.params))
        .AddRaw(std::string(layersField), LayersJson(result.layers, 2))
        .Add("focal_distance", lens.halfAngleRad ? lens.FocalDistanceUm() : notANumber)
        .Add("rayleigh_speed", wave ? wave->speed : notANumber)
        .Add("rayleigh_speed_uncertainty", wave ? wave->speedUncertainty : notANumber)
        .Add("period", wave ? wave->periodUm : notANumber)
        .Add("period_uncertainty", wave ? wave->periodUncertaintyUm : notANumber)
        .AddRaw("z", JsonArray(c.zUm))
        .AddRaw("v_magnitude", JsonArray(magnitude))
        .AddRaw("v_phase", JsonArray(phase))
        .AddRaw("v_db", JsonArray(db));
    return document.Text() + "\n";
}

std::string AScanJson(const AScanResult& result, const std::string& program)
{
    JsonObject units(2);
    units.Add("t", "us from emission")
        .Add("signal", "1: the sent pulse's envelope peak")
        .Add("frequency", "MHz")
        .Add("distance", "um");
    std::string echoes = "[";
    for (const Echo::EchoPeak& e : result.scan.echoes) {
        JsonObject echo;
        echo.Add("t", e.tUs).Add("amplitude", e.amplitude);
        echoes += (echoes.size() > 1 ? ", " : "") + echo.Inline();
    }
    echoes += "]";
    const Echo::Pulse& pulse = result.pulse;
    JsonObject document;
    document.Add("program", program)
        .Add("version", Version::version)
        .Add("command", "ascan")
        .AddRaw("units", units.Text())
        .AddRaw("inputs", EchoInputsJson(result.params))
        .AddRaw(std::string(layersField), LayersJson(result.layers, 2));
    if (pulse.givenMHz.empty())
        document.Add("centre_frequency", pulse.centreMHz).Add("bandwidth", pulse.bandwidthMHz);
    else
        document.Add("pulse", "given");
    document.Add("frequencies", result.frequencies)
        .Add("distance", result.layers.front().thicknessUm)
        .AddRaw("t", JsonArray(result.scan.tUs))
        .AddRaw("signal", JsonArray(result.scan.signal))
        .AddRaw("envelope", JsonArray(result.scan.envelope))
        .AddRaw("echoes", echoes);
    return document.Text() + "\n";
}

Echo::Pulse ReadPulse(const JsonValue& value)
{
    if (!value.IsObject())
        throw KivException("the pulse must be a JSON object with \"frequency\" and \"amplitude\"");
    for (const auto& [name, member] : value.Members())
        if (name != "frequency" && name != "amplitude" && name != "phase")
            throw KivException("field " + JsonString(name) +
                               ": unknown; a pulse has frequency, amplitude and phase");
    const JsonValue* frequency = value.Find("frequency");
    const JsonValue* amplitude = value.Find("amplitude");
    if (!frequency || !amplitude)
        throw KivException("a pulse needs \"frequency\" and \"amplitude\"");
    Echo::Pulse pulse;
    pulse.givenMHz                  = Numbers(*frequency, "frequency");
    const std::vector<double> sizes = Numbers(*amplitude, "amplitude");
    std::vector<double> phases(sizes.size(), 0);
    if (const JsonValue* phase = value.Find("phase"))
        phases = Numbers(*phase, "phase");
    if (sizes.size() != pulse.givenMHz.size() || phases.size() != sizes.size())
        throw KivException("the pulse's frequency, amplitude and phase lists differ in length");
    if (std::any_of(sizes.begin(), sizes.end(), [](double a) { return a < 0; }))
        throw KivException("field \"amplitude\": below 0; give a sign as a phase of pi");
    for (std::size_t i = 0; i < sizes.size(); ++i)
        pulse.givenAmplitude.push_back(std::polar(sizes[i], phases[i]));
    Echo::CheckPulse(pulse);
    return pulse;
}

} // namespace Kiv::Application::Io
