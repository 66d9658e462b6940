#include "io/StackFile.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <utility>
#include <variant>

#include "companion/KivException.h"
#include "companion/NumberFormat.h"

namespace Kiv::Application::Io {

using Kiv::Common::KivException;

namespace {

using FieldValue = std::variant<double, std::string>;
using Fields     = std::vector<std::pair<std::string, FieldValue>>;

[[noreturn]] void Bad(const std::string& field, const std::string& why)
{
    throw KivException("\"" + field + "\": " + why);
}

std::string MaterialNames()
{
    std::string names;
    for (const Material& m : MaterialTable())
        names += (names.empty() ? "" : ", ") + std::string(m.name);
    return names;
}

// The numeric fields and where each goes; the first name of a pair is the longer one.
struct NumberField
{
    std::string_view name;
    std::string_view alias;
};
constexpr NumberField numberFields[] = {
    {"thickness", ""}, {"speed_l", "speed"}, {"speed_s", ""},      {"wavelength", ""},
    {"density", ""},   {"impedance", ""},    {"alpha_l", "alpha"}, {"alpha_s", ""},
};

// The value each numeric field was given, by its first name; a field given under both its
// names is refused.
std::optional<double> Number(const Fields& fields, const NumberField& f)
{
    std::optional<double> value;
    std::string seen;
    for (const auto& [name, v] : fields) {
        if (name != f.name && (f.alias.empty() || name != f.alias))
            continue;
        if (value)
            Bad(name, "given twice (as \"" + seen + "\" and \"" + name + "\")");
        if (!std::holds_alternative<double>(v))
            Bad(name, "a number is expected");
        value = std::get<double>(v);
        seen  = name;
        if (!std::isfinite(*value))
            Bad(name, "a finite number is expected");
    }
    return value;
}

std::optional<std::string> Text(const Fields& fields, std::string_view key)
{
    for (const auto& [name, v] : fields)
        if (name == key) {
            if (!std::holds_alternative<std::string>(v))
                Bad(name, "a word is expected");
            return std::get<std::string>(v);
        }
    return std::nullopt;
}

void RefuseUnknown(const Fields& fields)
{
    for (const auto& [name, v] : fields) {
        bool known = name == "material" || name == "kind";
        for (const NumberField& f : numberFields)
            known = known || name == f.name || (!f.alias.empty() && name == f.alias);
        if (!known)
            Bad(name, "unknown field of a layer");
    }
}

LayerDescription BuildLayer(const Fields& fields, double frequencyMHz,
                            std::optional<double> defaultThicknessUm)
{
    RefuseUnknown(fields);
    LayerDescription spec;
    const auto material = Text(fields, "material");
    const auto kind     = Text(fields, "kind");
    if (material) {
        const Material* m = MaterialByName(*material);
        if (!m)
            Bad("material",
                "unknown material \"" + *material + "\"; use one of " + MaterialNames());
        spec = LayerDescriptionOf(*m, 0);
    } else if (!kind) {
        Bad("kind", "a layer needs a \"material\" or a \"kind\" (fluid or solid)");
    }
    if (kind) {
        const auto k = LayerKindByName(*kind);
        if (!k)
            Bad("kind", "\"fluid\" or \"solid\" is expected, not \"" + *kind + "\"");
        spec.kind = *k;
        if (*k == LayerKind::Fluid)
            spec.speedS = spec.alphaS = 0;
    }
    const auto value = [&](std::string_view name) {
        for (const NumberField& f : numberFields)
            if (f.name == name)
                return Number(fields, f);
        return std::optional<double>();
    };
    const auto thickness = value("thickness") ? value("thickness") : defaultThicknessUm;
    if (!thickness)
        Bad("thickness", "the thickness (um) is required");
    spec.thicknessUm = *thickness;
    const auto speed = value("speed_l"), wavelength = value("wavelength");
    if (speed && wavelength)
        Bad("wavelength", "give the speed or the wavelength, not both");
    if (speed)
        spec.speedL = *speed;
    if (wavelength)
        spec.speedL = *wavelength * frequencyMHz;
    if (const auto s = value("speed_s"))
        spec.speedS = *s;
    const auto density = value("density"), impedance = value("impedance");
    if (density && impedance)
        Bad("impedance", "give the density or the impedance, not both");
    if (density)
        spec.density = *density;
    if (impedance)
        spec.density = spec.speedL > 0 ? *impedance * 1e6 / spec.speedL : 0;
    if (const auto a = value("alpha_l"))
        spec.alphaL = *a;
    if (const auto a = value("alpha_s"))
        spec.alphaS = *a;
    if (spec.speedL == 0)
        Bad("speed_l", "a layer needs its speed (or wavelength)");
    if (spec.density == 0)
        Bad("density", "a layer needs its density (or impedance)");
    return spec;
}

Fields FieldsOf(const JsonValue& object)
{
    if (!object.IsObject())
        throw KivException(std::string("an object is expected, not ") + object.TypeName());
    Fields fields;
    for (const auto& [name, v] : object.Members()) {
        if (v.IsNumber())
            fields.emplace_back(name, v.Number());
        else if (v.IsString())
            fields.emplace_back(name, v.String());
        else
            Bad(name, std::string("a number or a word is expected, not ") + v.TypeName());
    }
    return fields;
}

} // namespace

std::vector<LayerDescription> ReadLayers(const JsonValue& layers, double frequencyMHz)
{
    const auto bad = [](const std::string& why) {
        throw KivException("field \"" + std::string(layersField) + "\": " + why);
    };
    if (!layers.IsArray())
        bad(std::string("an array of layers is expected, not ") + layers.TypeName());
    std::vector<LayerDescription> stack;
    for (std::size_t i = 0; i < layers.Items().size(); ++i) {
        try {
            stack.push_back(BuildLayer(FieldsOf(layers.Items()[i]), frequencyMHz, std::nullopt));
        } catch (const KivException& e) {
            bad("layer " + std::to_string(i + 1) + ": " + e.Message());
        }
    }
    try {
        CheckStack(stack);
    } catch (const KivException& e) {
        bad(e.Message());
    }
    return stack;
}

LayerDescription ParseLayerText(std::string_view text, double frequencyMHz,
                                std::optional<double> defaultThicknessUm)
{
    Fields fields;
    std::size_t start = 0;
    for (bool first = true; start <= text.size(); first = false) {
        const std::size_t end       = std::min(text.find(',', start), text.size());
        const std::string_view item = text.substr(start, end - start);
        start                       = end + 1;
        const std::size_t eq        = item.find('=');
        if (first && eq == std::string_view::npos) {
            const std::string word(item);
            fields.emplace_back(LayerKindByName(word) ? "kind" : "material", word);
            continue;
        }
        if (eq == std::string_view::npos || eq == 0)
            throw KivException("'" + std::string(item) + "' is not key=value");
        const std::string key(item.substr(0, eq));
        const std::string_view v = item.substr(eq + 1);
        double number            = 0;
        const auto parse         = std::from_chars(v.data(), v.data() + v.size(), number);
        if (key == "material" || key == "kind")
            fields.emplace_back(key, std::string(v));
        else if (v.empty() || parse.ec != std::errc() || parse.ptr != v.data() + v.size())
            Bad(key, "'" + std::string(v) + "' is not a number");
        else
            fields.emplace_back(key, number);
    }
    return BuildLayer(fields, frequencyMHz, defaultThicknessUm);
}

std::string LayersJson(const std::vector<LayerDescription>& layers, int indent)
{
    const std::string pad(static_cast<std::size_t>(indent) + 2, ' ');
    std::string out = "[\n";
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const LayerDescription& l = layers[i];
        JsonObject o;
        if (!l.material.empty())
            o.Add("material", l.material);
        o.Add("kind", std::string(LayerKindName(l.kind))).Add("thickness", l.thicknessUm);
        if (l.kind == LayerKind::Solid)
            o.Add("speed_l", l.speedL).Add("speed_s", l.speedS);
        else
            o.Add("speed", l.speedL);
        o.Add("density", l.density);
        if (l.kind == LayerKind::Solid)
            o.Add("alpha_l", l.alphaL).Add("alpha_s", l.alphaS);
        else
            o.Add("alpha", l.alphaL);
        out += pad + o.Inline() + (i + 1 < layers.size() ? ",\n" : "\n");
    }
    return out + std::string(static_cast<std::size_t>(indent), ' ') + "]";
}

namespace {

// The panel's inputs of one medium, in the order of a layer's values.
struct MediumInputs
{
    Input thickness, lambda, impedance, alpha;
};
constexpr MediumInputs medium1{Input::Z1, Input::Lambda1, Input::R1, Input::Alpha1};
constexpr MediumInputs medium2{Input::Z2, Input::Lambda2, Input::R2, Input::Alpha2};

// The values a layer gives a medium's inputs at the frequency f, rounded as the spin boxes
// hold them.
std::array<std::pair<Input, double>, 4> InputsOfLayer(const LayerDescription& layer, MediumInputs m,
                                                      double f)
{
    const auto rounded = [](Input id, double v) { return RoundToDecimals(v, Spec(id).decimals); };
    return {{{m.thickness, rounded(m.thickness, layer.thicknessUm)},
             {m.lambda, rounded(m.lambda, layer.speedL / f)},
             {m.impedance, rounded(m.impedance, layer.density * layer.speedL * 1e-6)},
             {m.alpha, rounded(m.alpha, layer.alphaL)}}};
}

void SetMedium(Parameters& p, const LayerDescription& layer, std::size_t index, MediumInputs m)
{
    for (const auto& [id, value] : InputsOfLayer(layer, m, p.Get(Input::F))) {
        const InputSpec& spec = Spec(id);
        if (!InputAccepts(id, value))
            throw KivException("layer " + std::to_string(index + 1) + " gives " +
                               std::string(spec.option) + " = " + Kiv::Common::FormatG15(value) +
                               ", out of its range [" + Kiv::Common::FormatG15(spec.minimum) +
                               ", " + Kiv::Common::FormatG15(spec.maximum) + "]");
        p.Set(id, value);
    }
}

} // namespace

void ApplyStack(Parameters& p, const std::vector<LayerDescription>& stack)
{
    SetMedium(p, stack.at(0), 0, medium1);
    if (stack.size() == 2 && stack[1].kind == LayerKind::Fluid) {
        SetMedium(p, stack[1], 1, medium2);
        p.specimen.clear();
        return;
    }
    p.specimen.assign(stack.begin() + 1, stack.end());
    for (const auto& [id, value] : InputsOfLayer(stack[1], medium2, p.Get(Input::F)))
        p.Set(id, std::clamp(value, Spec(id).minimum, Spec(id).maximum));
}

std::vector<LayerDescription> StackOf(const Parameters& p)
{
    std::vector<LayerDescription> stack = PanelLayers(p);
    if (!p.specimen.empty()) {
        stack.pop_back();
        stack.insert(stack.end(), p.specimen.begin(), p.specimen.end());
    }
    return stack;
}

std::vector<LayerDescription> PanelLayers(const Parameters& p)
{
    const double f    = p.Get(Input::F);
    const auto medium = [&](Input z, Input lambda, Input alpha, Input r) {
        const double speed = p.Get(lambda) * f;
        return LayerDescription{LayerKind::Fluid,       p.Get(z),     speed, 0,
                                p.Get(r) * 1e6 / speed, p.Get(alpha), 0,     ""};
    };
    return {medium(Input::Z1, Input::Lambda1, Input::Alpha1, Input::R1),
            medium(Input::Z2, Input::Lambda2, Input::Alpha2, Input::R2)};
}

} // namespace Kiv::Application::Io
