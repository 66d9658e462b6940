#pragma once

#include <atomic>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

namespace Kiv::Application::Plots {

// The specimen below the coupling fluid (the panel's medium 1) that an echo tab asks for:
// medium 2 of the panel (index 0) or one of the materials offered, as a half-space or, with a
// thickness, as a plate with the coupling fluid below it too.
struct SpecimenChoice
{
    int index = 0;
    QString name;
    double plateUm = 0; // 0: a half-space
};

struct VzRequest
{
    SpecimenChoice specimen;
    double zFromUm = 0;
    double zToUm   = 0;
    int steps      = 0; // steps + 1 positions
};

struct AScanRequest
{
    SpecimenChoice specimen;
    double centreMHz    = 0;
    double bandwidthMHz = 0; // the Gaussian's −6 dB width
    int frequencies     = 0;
};

// What a computation hands back: its data, or the error that ended it, or that it was stopped.
struct EchoOutcome
{
    QString error;
    bool stopped = false;
};

// V against the lens's distance from the specimen, and the Rayleigh wave read off it.
struct VzPlotData : EchoOutcome
{
    std::vector<double> zUm, magnitude, phaseRad;
    double rayleighSpeed       = std::numeric_limits<double>::quiet_NaN(); // m/s
    double rayleighUncertainty = std::numeric_limits<double>::quiet_NaN();
    double periodUm            = std::numeric_limits<double>::quiet_NaN();
    QString title;          // the lens and specimen, for the plot's heading
    double Maximum() const; // largest magnitude, 0 when there is none
};

// The received echo against time from emission, its envelope and the envelope's main maxima.
struct AScanPlotData : EchoOutcome
{
    std::vector<double> tUs, signal, envelope;
    std::vector<std::pair<double, double>> echoes; // (t in µs, amplitude), in order of arrival
    QString title;
};

// What a computation beside the window reads and tells: whether to stop, and how far it has come
// in thousandths (0 while it cannot say).
struct JobControl
{
    std::atomic<bool> stop{false};
    std::atomic<int> permille{0};
};

// A computation made on the window thread from the inputs as they stand; it reads no widget,
// runs on a thread of its own and ends early when the stop turns true.
template <class Data> using EchoJob = std::function<Data(JobControl& control)>;

// Where the echo tabs get their computations.
struct EchoSource
{
    QStringList specimens; // offered after "Medium 2"
    std::function<EchoJob<VzPlotData>(const VzRequest&)> vz;
    std::function<EchoJob<AScanPlotData>(const AScanRequest&)> ascan;
};

// CSV text as the other plots write it: full precision, one header line.
QString VzCsv(const VzPlotData& data);
QString AScanCsv(const AScanPlotData& data);

} // namespace Kiv::Application::Plots
