#include "io/ReflectanceDocument.h"

#include <limits>

#include "io/Json.h"
#include "io/ParameterFile.h"
#include "io/StackFile.h"
#include "io/Version.h"

namespace Kiv::Application::Io {

namespace {

std::string UnitsJson()
{
    JsonObject units(2);
    units.Add("frequency", "MHz")
        .Add("thickness", "um")
        .Add("speed", "m/s")
        .Add("density", "kg/m^3")
        .Add("alpha", "E-15 s^2/m")
        .Add("angle", "deg, of incidence in the coupling fluid")
        .Add("magnitude", "1")
        .Add("phase", "rad")
        .Add("energy", "share of the incident energy flux");
    return units.Text();
}

// An angle, or NaN, which JSON writes as null.
double OrNull(const std::optional<double>& angle)
{
    return angle.value_or(std::numeric_limits<double>::quiet_NaN());
}

} // namespace

std::string ReflectanceJson(const ReflectanceResult& result, const std::string& program)
{
    JsonObject inputs(2);
    inputs.Add(FieldName(Input::F), result.params.Get(Input::F))
        .Add("attenuation", result.params.Get(Flag::Attenuation));
    const PlaneWaves::Reflectance& t = result.table;
    JsonObject document;
    document.Add("program", program)
        .Add("version", Version::version)
        .Add("command", "reflectance")
        .AddRaw("units", UnitsJson())
        .AddRaw("inputs", inputs.Text())
        .AddRaw(std::string(layersField), LayersJson(result.layers, 2))
        .Add("critical_angle_longitudinal", OrNull(result.angles.longitudinal))
        .Add("critical_angle_shear", OrNull(result.angles.shear))
        .Add("rayleigh_angle", OrNull(result.angles.rayleigh))
        .AddRaw("angle", JsonArray(t.angleDeg))
        .AddRaw("magnitude", JsonArray(t.magnitude))
        .AddRaw("phase", JsonArray(t.phase))
        .AddRaw("energy_reflected", JsonArray(t.energyReflected))
        .AddRaw("energy_longitudinal", JsonArray(t.energyLongitudinal))
        .AddRaw("energy_shear", JsonArray(t.energyShear));
    return document.Text() + "\n";
}

} // namespace Kiv::Application::Io
