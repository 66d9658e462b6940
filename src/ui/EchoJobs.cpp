#include "ui/EchoJobs.h"

#include <cmath>
#include <exception>

#include "companion/KivException.h"
#include "io/StackFile.h"
#include "sim/AScan.h"
#include "sim/Echo.h"
#include "sim/Materials.h"
#include "sim/SurfaceWave.h"

namespace Kiv::Application {

namespace {

// A stop asked for by the plot window's flag.
class FlagStop final : public RunStop
{
  public:
    explicit FlagStop(const std::atomic<bool>& flag) : flag_(flag) {}
    bool Requested() const override { return flag_; }

  protected:
    bool CheckRequested() override { return flag_; }

  private:
    const std::atomic<bool>& flag_;
};

// What "medium 2" stands for: the specimen of the layer editor when the inputs hold one, whole.
bool WholeSpecimen(const Parameters& p, const Plots::SpecimenChoice& choice)
{
    return choice.index == 0 && !p.specimen.empty();
}

// Medium 1 of the panel, then the specimen: medium 2 or a material, filling the space below or
// as a plate with medium 1 again below it; or the layers of the inputs' specimen as they stand.
std::vector<LayerDescription> EchoLayers(const Parameters& p, const Plots::SpecimenChoice& choice)
{
    if (WholeSpecimen(p, choice))
        return Io::StackOf(p);
    const std::vector<LayerDescription> panel = Io::PanelLayers(p);
    const Material* material =
        choice.index > 0 ? MaterialByName(choice.name.toStdString()) : nullptr;
    LayerDescription specimen = material ? LayerDescriptionOf(*material, 1) : panel[1];
    if (choice.plateUm > 0)
        specimen.thicknessUm = choice.plateUm;
    std::vector<LayerDescription> layers{panel[0], specimen};
    if (choice.plateUm > 0)
        layers.push_back(panel[0]);
    return layers;
}

QString Title(const Parameters& p, const Plots::SpecimenChoice& choice)
{
    const QString lens = p.Get(Flag::HalfAngle) ? QString("%1° cap").arg(p.Get(Input::HalfAngle))
                                                : QString("flat disc");
    const QString head =
        QString("%1 of %2 µm at %3 MHz over ").arg(lens).arg(p.Get(Input::D)).arg(p.Get(Input::F));
    if (WholeSpecimen(p, choice))
        return head + QString("the specimen's %1 layers (Model ▸ Layers; a plate is cut from a "
                              "material only)")
                          .arg(p.specimen.size());
    const QString specimen = choice.index > 0 ? choice.name : QString("medium 2");
    if (choice.plateUm > 0)
        return head + QString("a %1 µm plate of %2").arg(choice.plateUm).arg(specimen);
    return head + specimen;
}

// Runs a computation, turning a stop and a failure into the outcome's fields.
template <class Data, class Compute> Data Outcome(const std::atomic<bool>& stop, Compute compute)
{
    Data data;
    FlagStop poll(stop);
    try {
        compute(data, &poll);
    } catch (const RunStopped&) {
        data.stopped = true;
    } catch (const Kiv::Common::KivException& e) {
        const std::string text = e.Message();
        const auto colon       = text.find(':');
        data.error =
            QString::fromStdString(colon == std::string::npos ? text : text.substr(colon + 1));
    } catch (const std::exception& e) {
        data.error = e.what();
    }
    return data;
}

Plots::EchoJob<Plots::VzPlotData> VzJob(const Parameters& p, const Plots::VzRequest& request)
{
    const std::vector<LayerDescription> layers = EchoLayers(p, request.specimen);
    const QString title                        = Title(p, request.specimen);
    return [p, layers, request, title](Plots::JobControl& control) {
        return Outcome<Plots::VzPlotData>(control.stop, [&](Plots::VzPlotData& data,
                                                            RunStop* poll) {
            const double f = p.Get(Input::F);
            const Echo::VzCurve curve =
                Echo::ComputeVz(p, layers, request.zFromUm, request.zToUm, request.steps + 1, poll);
            data.title = title;
            data.zUm   = curve.zUm;
            for (const Echo::Complex& v : curve.v) {
                data.magnitude.push_back(std::abs(v));
                data.phaseRad.push_back(std::arg(v));
            }
            const auto wave = Echo::RayleighWaveOf(curve, Echo::LensOf(p), MediaOf(layers, f), f);
            if (wave) {
                data.rayleighSpeed       = wave->speed;
                data.rayleighUncertainty = wave->speedUncertainty;
                data.periodUm            = wave->periodUm;
            }
        });
    };
}

Plots::EchoJob<Plots::AScanPlotData> AScanJob(const Parameters& p,
                                              const Plots::AScanRequest& request)
{
    const std::vector<LayerDescription> layers = EchoLayers(p, request.specimen);
    const QString title                        = Title(p, request.specimen);
    const Echo::Pulse pulse = Echo::GaussianPulse(request.centreMHz, request.bandwidthMHz);
    return [p, layers, request, title, pulse](Plots::JobControl& control) {
        return Outcome<Plots::AScanPlotData>(
            control.stop, [&](Plots::AScanPlotData& data, RunStop* poll) {
                const auto progress = [&control](int done, int total) {
                    control.permille = static_cast<int>(1000LL * done / total);
                };
                const Echo::AScan scan =
                    Echo::ComputeAScan(p, layers, pulse, request.frequencies, poll, progress);
                data.title    = title;
                data.tUs      = scan.tUs;
                data.signal   = scan.signal;
                data.envelope = scan.envelope;
                for (const Echo::EchoPeak& e : scan.echoes)
                    data.echoes.emplace_back(e.tUs, e.amplitude);
            });
    };
}

} // namespace

Plots::EchoSource MakeEchoSource(std::function<Parameters()> snapshot)
{
    Plots::EchoSource source;
    for (const Material& material : MaterialTable())
        source.specimens.push_back(
            QString::fromUtf8(material.name.data(), static_cast<int>(material.name.size())));
    source.vz    = [snapshot](const Plots::VzRequest& r) { return VzJob(snapshot(), r); };
    source.ascan = [snapshot](const Plots::AScanRequest& r) { return AScanJob(snapshot(), r); };
    return source;
}

} // namespace Kiv::Application
