#include <chrono>
#include <initializer_list>
#include <string>

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>

#include "beam/render/MakeBeam.h"
#include "companion/General.h"
#include "companion/KivException.h"
#include "companion/NumberFormat.h"
#include "io/DataFiles.h"
#include "io/OutputSet.h"
#include "io/ParameterFile.h"
#include "io/ResultDocument.h"
#include "io/StackFile.h"
#include "ui/BeamView.h"
#include "ui/SonicFieldView.h"
#include "ui/Velmaris.h"

namespace Kiv::Application {

namespace {

constexpr const char* programName = "velmaris";

// The values a file gave that the coupling rules changed on the way into the panel, each with
// its rule, one line each.
QStringList RuleChanges(const Io::ParametersRead& asked, const Parameters& shown)
{
    const auto number = [](double v) { return QString::fromStdString(Kiv::Common::FormatG15(v)); };
    struct Rule
    {
        Input id;
        const char* symbol;
        QString why;
    };
    const Rule rules[] = {
        {Input::FullWidth, "W", "W must be larger than D = " + number(shown.Get(Input::D))},
        {Input::D, "D", "D must be smaller than W = " + number(shown.Get(Input::FullWidth))},
        {Input::Z, "Z", "Z must not exceed Z1 + Z2 = " + number(shown.TotalDepth())},
        {Input::LowerThreshold, "TL",
         "TL must be below TU = " + number(shown.Get(Input::UpperThreshold))},
        {Input::UpperThreshold, "TU",
         "TU must be above TL = " + number(shown.Get(Input::LowerThreshold))},
    };
    QStringList lines;
    for (const Rule& rule : rules)
        if (asked.Has(Io::FieldName(rule.id)) && shown.Get(rule.id) != asked.params.Get(rule.id))
            lines << QStringLiteral("%1 %2 became %3: %4.")
                         .arg(rule.symbol, number(asked.params.Get(rule.id)),
                              number(shown.Get(rule.id)), rule.why);
    return lines;
}

} // namespace

QString Velmaris::AskFileName(FileDialog kind, const QString& caption, const QString& filter,
                              const QString& suggestedName)
{
    if (fileChooser)
        return fileChooser(kind, suggestedName);
    // The native dialog asks before it replaces a file.
    const QString start = QDir(fileDirectory).filePath(suggestedName);
    const QString path  = kind == FileDialog::Open
                              ? QFileDialog::getOpenFileName(this, caption, fileDirectory, filter)
                              : QFileDialog::getSaveFileName(this, caption, start, filter);
    if (!path.isEmpty())
        fileDirectory = QFileInfo(path).absolutePath();
    return path;
}

// File > Open, Save and Export ▸; they sit above Exit.
void Velmaris::CreateFileMenuItems()
{
    const auto add = [this](QMenu* menu, const char* name, const char* text,
                            void (Velmaris::*handler)()) {
        QAction* item = menu->addAction(text);
        item->setObjectName(name);
        connect(item, &QAction::triggered, this, handler);
        return item;
    };
    itmOpenParameters = add(itmFile, "itmOpenParameters", "&Open Parameters...",
                            &Velmaris::itmOpenParameters_Click);
    itmOpenParameters->setShortcut(QKeySequence::Open);
    add(itmFile, "itmSaveParameters", "&Save Parameters...", &Velmaris::itmSaveParameters_Click)
        ->setShortcut(QKeySequence::Save);
    itmFile->addSeparator();
    itmExport = itmFile->addMenu("&Export");
    itmExport->setObjectName("itmExport");
    itmExportTraceImage = add(itmExport, "itmExportTraceImage", "Trace &Image (PNG)...",
                              &Velmaris::itmExportTraceImage_Click);
    itmExportTraceData  = add(itmExport, "itmExportTraceData", "Trace &Data (.npy)...",
                              &Velmaris::itmExportTraceData_Click);
    itmExportTraceNpz   = add(itmExport, "itmExportTraceNpz", "Trace Data with &Axes (.npz)...",
                              &Velmaris::itmExportTraceNpz_Click);
    itmExportProfile =
        add(itmExport, "itmExportProfile", "&Profile (CSV)...", &Velmaris::itmExportProfile_Click);
    itmExportResults =
        add(itmExport, "itmExportResults", "&Results (JSON)...", &Velmaris::itmExportResults_Click);
    itmFile->addSeparator();
}

// Open is refused while a run reads the inputs; an export needs a completed run whose data
// are still there, and none is offered while a run rewrites them.
void Velmaris::EnableFileItems(bool idle)
{
    itmOpenParameters->setEnabled(idle);
    const bool results = idle && runRecord.Completed();
    itmExportTraceImage->setEnabled(results && runRecord.HasTraceImage());
    itmExportTraceData->setEnabled(results && runRecord.HasTraceImage());
    itmExportTraceNpz->setEnabled(results && runRecord.HasTraceImage());
    itmExportProfile->setEnabled(results);
    itmExportResults->setEnabled(results);
}

// The inputs as the panel shows them: Z as its box holds it, also after a trace row.
Parameters Velmaris::PanelParameters() const
{
    Parameters p = liveParameters.Snapshot();
    p.Set(Input::Z, numZ->value());
    return p;
}

QDoubleSpinBox* Velmaris::SpinOf(Input id) const
{
    const InputSpec& spec = Spec(id);
    return findChild<QDoubleSpinBox*>(QString::fromUtf8(spec.control.data(), spec.control.size()));
}

// Every file goes through one all-or-nothing writer: a failure leaves the old file whole. The
// window never waits on a pipe: one that nothing reads is refused, and one whose reader does not
// take the bytes within a second is given up.
bool Velmaris::WriteFile(const QString& path, const std::string& bytes)
{
    const std::string name = QFile::encodeName(path).toStdString();
    const auto deadline    = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    bool late              = false;
    try {
        Io::OutputSet output(Io::OutputSet::Waiting::Never);
        output.Add(name);
        output.Commit({bytes}, [&] { return late = std::chrono::steady_clock::now() > deadline; });
        return true;
    } catch (const Io::OutputError& e) {
        ShowError(late ? QString::fromStdString("cannot write " +
                                                Kiv::Common::General::QuoteName(name) +
                                                ": its reader did not take it all within 1 s")
                       : QString::fromStdString(e.what()));
    }
    return false;
}

void Velmaris::itmOpenParameters_Click()
{
    if (!itmOpenParameters->isEnabled())
        return;
    const QString path = AskFileName(FileDialog::Open, "Open Parameters",
                                     "Parameters (*.json);;All files (*)", QString());
    if (path.isEmpty())
        return;
    const std::string name = QFile::encodeName(path).toStdString();
    const auto refuse      = [&](const std::string& why) {
        ShowError(QStringLiteral("Cannot open %1: %2")
                           .arg(QString::fromStdString(Kiv::Common::General::QuoteName(name)),
                                QString::fromStdString(why)));
    };
    // Never waits on what it opens: a pipe or device in the file's place is refused.
    const auto file = Kiv::Common::General::ReadSmallFile(name, Io::maxParameterFileBytes);
    if (!file.error.empty())
        return refuse(file.error);
    Io::ParametersRead loaded;
    try {
        // Fields a file leaves out keep what the panel holds.
        loaded = Io::ReadParameterFile(file.bytes, PanelParameters());
        // A file without a stack means the panel's two media, whatever the window held.
        loaded.params.specimen.clear();
        if (loaded.layers)
            Io::ApplyStack(loaded.params,
                           Io::ReadLayers(*loaded.layers, loaded.params.Get(Input::F)));
    } catch (const Kiv::Common::KivException& e) {
        return refuse(e.Message());
    }
    ApplyParameters(loaded.params);
    // Typing the values would meet the same rules; a file is read at once, so say what changed.
    if (const QStringList changes = RuleChanges(loaded, PanelParameters()); !changes.isEmpty())
        ShowNotice(QStringLiteral("The window's rules changed values that %1 gave:\n%2")
                       .arg(QString::fromStdString(Kiv::Common::General::QuoteName(name)),
                            changes.join('\n')));
}

// Each pair is set in the order that lets a valid file through unchanged, and the coupling
// handlers run as for typed values, so an invalid pair comes out as typing it would.
void Velmaris::ApplyParameters(const Parameters& p)
{
    // The stack first, so that Z's maximum follows the layers from the first box set on; the
    // boxes of medium 2 then show its first layer and must not edit it.
    liveParameters.SetSpecimen(p.specimen, p.wave);
    LimitZToTotalDepth();
    applyingParameters = true;
    const auto set     = [this, &p](Input id) { SpinOf(id)->setValue(p.Get(id)); };
    const auto setPair = [&](Input low, Input high) {
        // The lower value first when it stays below the present upper one.
        if (p.Get(low) < SpinOf(high)->value()) {
            set(low);
            set(high);
        } else {
            set(high);
            set(low);
        }
    };
    cmbWidthReso->setCurrentIndex(p.N() == 256 ? 0 : p.N() == 1024 ? 2 : 1);
    for (Input id : {Input::HeightReso, Input::HalfAngle, Input::F, Input::Z1, Input::Z2,
                     Input::Lambda1, Input::Lambda2, Input::Alpha1, Input::Alpha2, Input::R1,
                     Input::R2, Input::Z, Input::BeamRange})
        set(id);
    setPair(Input::D, Input::FullWidth);
    setPair(Input::LowerThreshold, Input::UpperThreshold);

    const auto check = [&](QCheckBox* box, Flag flag, void (Velmaris::*handler)()) {
        box->setChecked(p.Get(flag));
        (this->*handler)();
    };
    check(chkSolidAngle, Flag::HalfAngle, &Velmaris::chkSolidAngle_Click);
    check(chkAttenuation, Flag::Attenuation, &Velmaris::chkAttenuation_Click);
    check(chkNumericalIntegraltion, Flag::NumericalIntegration,
          &Velmaris::chkNumericalIntegraltion_Click);
    chkNumericalIntegForTransducer->setChecked(p.Get(Flag::NumericalIntegForTransducer));
    check(chkShowSonicBeam, Flag::ShowSonicBeam, &Velmaris::chkShowSonicBeam_Click);
    check(chkShowBeamProfile, Flag::ShowBeamProfile, &Velmaris::chkShowBeamProfile_Click);
    // A box already at its new value sends no change; Z may still hold a trace row's depth.
    for (const InputSpec& spec : InputTable())
        liveParameters.Set(spec.id, SpinOf(spec.id)->value());
    applyingParameters = false;
    ApplyModel(p.model);
    ShowSpecimen();
}

void Velmaris::itmSaveParameters_Click()
{
    const QString path = AskFileName(FileDialog::Save, "Save Parameters",
                                     "Parameters (*.json);;All files (*)", "parameters.json");
    if (!path.isEmpty())
        WriteFile(path, Io::ParameterFileText(PanelParameters()));
}

// The beam view as drawn, thresholds and lines included, at one row per trace row: N × H.
QImage Velmaris::TraceImage() const
{
    BeamViewInputs view = BeamInputs();
    view.height         = beamState.BeamHeight();
    return MakeBeam(view, beamState);
}

void Velmaris::itmExportTraceImage_Click()
{
    if (!itmExportTraceImage->isEnabled())
        return;
    const QString path =
        AskFileName(FileDialog::Save, "Export Trace Image", "PNG image (*.png)", "trace.png");
    if (path.isEmpty())
        return;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    TraceImage().save(&buffer, "PNG");
    WriteFile(path, png.toStdString());
}

void Velmaris::itmExportTraceData_Click()
{
    if (!itmExportTraceData->isEnabled())
        return;
    const QString path =
        AskFileName(FileDialog::Save, "Export Trace Data", "NumPy array (*.npy)", "trace.npy");
    if (!path.isEmpty())
        WriteFile(path, Io::NpyBytes(beamState.BeamCopy()));
}

// The trace image with the lateral position of each column and the depth of each row.
void Velmaris::itmExportTraceNpz_Click()
{
    if (!itmExportTraceNpz->isEnabled())
        return;
    const QString path = AskFileName(FileDialog::Save, "Export Trace Data with Axes",
                                     "NumPy archive (*.npz)", "trace.npz");
    if (path.isEmpty())
        return;
    const Io::RunResult& result = runRecord.Result();
    std::vector<double> z;
    for (const Io::DepthMetrics& row : result.rows)
        z.push_back(row.z);
    WriteFile(path, Io::NpzBytes(beamState.BeamCopy(), Io::ProfileCoordinates(result.params), z));
}

void Velmaris::itmExportProfile_Click()
{
    if (!itmExportProfile->isEnabled())
        return;
    const QString path =
        AskFileName(FileDialog::Save, "Export Profile", "CSV (*.csv)", "profile.csv");
    if (!path.isEmpty())
        WriteFile(path, Io::ProfileCsv(runRecord.Result().profile,
                                       Io::ProfileCoordinates(runRecord.Result().params)));
}

void Velmaris::itmExportResults_Click()
{
    if (!itmExportResults->isEnabled())
        return;
    const QString path =
        AskFileName(FileDialog::Save, "Export Results", "JSON (*.json)", "results.json");
    if (!path.isEmpty())
        WriteFile(path, Io::ResultJson(runRecord.Result(), programName));
}

} // namespace Kiv::Application
