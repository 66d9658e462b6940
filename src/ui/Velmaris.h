#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QMainWindow>

#include "beam/BeamInfo.h"
#include "beam/BeamState.h"
#include "beam/TraceRows.h"
#include "beam/render/MakeBeam.h"
#include "io/RunRecord.h"
#include "run/LiveParameters.h"
#include "run/Workers.h"
#include "sim/Parameters.h"

class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPainter;
class QPoint;
class QProgressBar;
class QPushButton;

namespace Kiv::Application {

class BeamView;
class DocumentOpener;
class LayerEditor;
class PlotWindow;
class SonicFieldView;
class SpinBoxStyle;
class SplitContainer;

// The main window: owns the controls, the live parameter copy the workers read, the shared
// results and the two workers.
class Velmaris : public QMainWindow, private Kiv::Common::KivDispatcher
{
    Q_OBJECT

  public:
    struct PrivateDefault
    {
        static constexpr int fullPixelWidth    = 512;
        static constexpr bool onlyViewUpdate   = false;
        static constexpr bool isHalfWidth      = false;
        static constexpr double powerThreshold = 0.0;
    };

    // Client size at start; also the smallest client size (a standard frame around it makes
    // the outer 900 × 700).
    static constexpr int startClientWidth  = 884;
    static constexpr int startClientHeight = 661;
    static constexpr int menuStripHeight   = 24;
    // Outer margin of a pane; Qt has no per-widget margin to take it from.
    static constexpr int paneMargin = 3;

    Velmaris();
    ~Velmaris() override;

    // Every error box of the window goes through here, with an optional detail shown under the
    // text; tests replace the presenter so that nothing blocks.
    using ErrorPresenter = std::function<void(const QString& text, const QString& detail)>;
    void SetErrorPresenter(ErrorPresenter presenter) { errorPresenter = std::move(presenter); }
    void ShowError(const QString& text, const QString& detail = QString());
    // What the user should know that is no failure (the values of an opened file that the
    // coupling rules changed) goes through here, to an information box unless a test replaces
    // the presenter.
    void SetNoticePresenter(ErrorPresenter presenter) { noticePresenter = std::move(presenter); }
    void ShowNotice(const QString& text);

    // File > Open, Save and Export ask for a file name through this; tests answer it without a
    // dialog. An empty name cancels.
    enum class FileDialog { Open, Save };
    using FileChooser = std::function<QString(FileDialog kind, const QString& suggestedName)>;
    void SetFileChooser(FileChooser chooser) { fileChooser = std::move(chooser); }
    // The last completed run, as File > Export writes it.
    const Io::RunRecord& LastRun() const { return runRecord; }
    // The trace image as File > Export writes it: the beam view's drawing at N × H.
    QImage TraceImage() const;

    // The sentences the status text shows while the window is idle, from the inputs as they
    // stand and the notes the last run left (RunNotes); by default the inputs' warnings
    // (InputWarnings: the resolution, the critical cone) and then those notes. Tests put their
    // own check here.
    using StatusCheck = std::function<std::vector<std::string>(
        const Parameters& inputs, const std::vector<std::string>& runNotes)>;
    void SetStatusCheck(StatusCheck check);
    static std::vector<std::string> DefaultStatus(const Parameters& inputs,
                                                  const std::vector<std::string>& runNotes);
    // What the last run left to say: where the specified metrics in the boxes cannot describe
    // the field, the focus of a Trace Z, and the offer to fit the thresholds to a run whose
    // largest amplitude lies above TU.
    std::vector<std::string> RunNotes() const;

    // Model > Layers shows its editor through this, which returns the dialog's result; tests
    // fill the table here instead of a user.
    using LayerEditorRunner = std::function<int(LayerEditor& editor)>;
    void SetLayerEditorRunner(LayerEditorRunner runner) { layerEditorRunner = std::move(runner); }

    // Help > View Help opens the manual through this; tests put a fake here so that no viewer
    // starts.
    void SetDocumentOpener(std::unique_ptr<DocumentOpener> opener);

    // What the views and tests read.
    const LiveParameters& Live() const { return liveParameters; }
    BeamState& Results() { return beamState; }
    bool IsHalfWidth() const { return isHalfWidth; }
    bool OnlyViewUpdate() const { return onlyViewUpdate; }
    int FullPixelWidth() const { return fullPixelWidth; }
    WorkerThread* ExecZThread() const { return execZThread.get(); }
    WorkerThread* TraceZThread() const { return traceZThread.get(); }
    SonicFieldView* SonicFieldPicture() const { return picSonicField; }
    BeamView* BeamPicture() const { return picBeam; }
    // The rows and metrics the plot window reads; the plot window, once opened.
    const TraceRows& Rows() const { return traceRows; }
    PlotWindow* Plots() const { return plotWindow; }
    // What the beam view draws at this moment besides the buffers.
    BeamViewInputs BeamInputs() const;

    // Sets Z as a view update: the coupling handlers of Z stay quiet (the Trace Z rows, a
    // click on the geometry view). Z is rounded to 15 significant digits first, so a depth
    // that overshoots Z1 + Z2 in its last bit lands exactly on it.
    void SetZAsViewUpdate(double z);
    // The depth of a Trace Z row: shown as above, kept exact for the next Exec Z.
    void SetZFromTraceRow(double z);

    // Creates and activates both workers; runs once, when the window is first shown.
    void Velmaris_Load();

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    // KivDispatcher: the workers' way onto the window thread.
    void Post(std::function<void()> fn) override;
    void ShowFailure(const std::string& message) override;

    void InitializeComponent();
    void CreateMenu();
    void CreateClipboardMenu();
    void CreateFileMenuItems();
    void CreateSonicFieldGroup(QWidget* pane);
    void CreateTransducerGroup(QWidget* pane);
    void CreateSimulationGroup(QWidget* pane);
    void CreateMediumGroup(QWidget* pane);
    void CreatePaneControls();
    void ConnectHandlers();
    QLabel* AddLabel(QWidget* parent, const char* name, const QString& text, int x, int y);
    QDoubleSpinBox* AddSpin(QWidget* parent, Input id, int x, int y, int w, QLabel* label);
    QCheckBox* AddCheck(QWidget* parent, const char* name, const QString& text, int x, int y, int w,
                        Flag flag);

    void Velmaris_FormClosing();

    // Control panel (coupling rules, N and H, beam range).
    void numFullWidth_ValueChanged();
    void cmbWidthReso_SelectedIndexChanged(int index);
    void numHeightReso_ValueChanged();
    void numD_ValueChanged();
    void chkSolidAngle_Click();
    void chkAttenuation_Click();
    void numZ1_ValueChanged();
    void numLambda1_ValueChanged();
    void numZ2_ValueChanged();
    void numLambda2_ValueChanged();
    void numR2_ValueChanged();
    void numAlpha2_ValueChanged();
    void numZ_ValueChanged();
    void chkNumericalIntegraltion_Click();
    void numBeamRange_ValueChanged();
    void chkShowSonicBeam_Click();
    void chkShowBeamProfile_Click();
    void numLowerThreshold_ValueChanged();
    void numUpperThreshold_ValueChanged();
    void AllocateBeam();
    void LimitZToTotalDepth();
    // The marks of the specimen the views draw, with Z1 as its box holds it.
    LayerMarks ShownLayerMarks() const;
    void ShowImpedances();
    void DisplayBeamInfo(const BeamInfo& info);
    void SetProgressMaximum(std::int64_t count);

    // Layout.
    void splMain_Panel1_Layout();
    void PlaceStatusText();
    void splMain_Panel2_Layout();

    // Views and the clipboard.
    void picBeam_Paint(QPainter& painter);
    void picBeam_Layout();
    void picSonicField_Paint(QPainter& painter);
    void picSonicField_MouseDown(int y);
    void picSonicField_Layout();
    void mnuClipboard_Popup(const QPoint& position);
    void itmCopyImageToClipboard_Click();
    void itmCopyProfileToClipboard_Click();

    // Run state.
    void btnExecZ_Click();
    void btnTraceZ_Click();
    void ClickRunButton(QPushButton* button, const char* idleCaption, WorkerThread* thread,
                        QPushButton* other);
    void EnableExecView(bool enabled);
    void ExecZCallbackHandler();
    void TraceZCallbackHandler();
    void HandleWorkerMessage(WorkerThread& thread, bool isTrace);
    void NoteRunField();

    // Files.
    QString AskFileName(FileDialog kind, const QString& caption, const QString& filter,
                        const QString& suggestedName);
    bool WriteFile(const QString& path, const std::string& bytes);
    void EnableFileItems(bool idle);
    Parameters PanelParameters() const;
    QDoubleSpinBox* SpinOf(Input id) const;
    void ApplyParameters(const Parameters& p);
    void itmOpenParameters_Click();
    void itmSaveParameters_Click();
    void itmExportTraceImage_Click();
    void itmExportTraceData_Click();
    void itmExportTraceNpz_Click();
    void itmExportProfile_Click();
    void itmExportResults_Click();

    // Menus.
    void btnExit_Click();
    void itmExit_Click();
    void itmViewHelp_Click();
    void itmAboutVersion_Click();

    // The plot window and the thresholds (VelmarisPlots.cpp).
    void CreateViewMenu();
    void itmPlots_Click();
    void itmFitThresholds_Click();
    void NotePlotRunStart(bool trace);
    void NoteRunEnd(bool trace);
    std::string FitOffer() const;

    // The Model menu (VelmarisModel.cpp).
    void CreateModelMenu();
    void itmModelSpecified_Click();
    void itmModelRefined_Click();
    void ApplyModel(Model model);
    void ShowBeamInfo();
    void ShowIdleStatus();

    // The stack of layers (VelmarisLayers.cpp).
    void itmLayers_Click();
    QString ApplyStackFromEditor(const std::vector<LayerDescription>& stack, Wave wave,
                                 bool dryRun);
    void ShowSpecimen();
    void EditFirstLayer(Input id);
    void ShowFirstLayer();
    void numF_ValueChanged();
    void lblProgress_LinkActivated(const QString& link);
    double LastFieldWidthUm() const;

    int fullPixelWidth  = PrivateDefault::fullPixelWidth;
    bool onlyViewUpdate = PrivateDefault::onlyViewUpdate;
    bool isHalfWidth    = PrivateDefault::isHalfWidth;
    bool loaded         = false;
    bool inputsEnabled  = true; // false while a run holds the inputs (EnableExecView)
    // true while ApplyParameters sets the boxes: what they then show is not typed.
    bool applyingParameters = false;

    LiveParameters liveParameters;
    BeamState beamState;
    Workers workers{liveParameters, beamState};
    ErrorPresenter errorPresenter;
    ErrorPresenter noticePresenter;
    std::unique_ptr<DocumentOpener> documentOpener;
    FileChooser fileChooser;
    LayerEditorRunner layerEditorRunner;
    QString fileDirectory;
    Io::RunRecord runRecord;
    TraceRows traceRows;
    PlotWindow* plotWindow = nullptr;
    StatusCheck statusCheck;
    // The largest amplitude of the last completed run, and whether the status text still offers
    // to fit TU to it (once per run, until TU reaches it).
    double runMaximum = 0;
    bool fitOffered   = false;
    // The metrics in the result boxes, kept so that a change of model shows them again in the
    // kind that model quotes.
    std::optional<BeamInfo> shownInfo;

    // The last field whose metrics were shown, with the full width it was computed for, so a
    // later change of the beam range measures it with its own pixel pitch.
    std::weak_ptr<Kiv::Image::SimpleImageC> measuredField;
    double measuredFieldWidthUm = 0;
    double runFullWidthUm       = 0;

    QMenuBar* mnuMainMenu                     = nullptr;
    QMenu* itmFile                            = nullptr;
    QMenu* itmView                            = nullptr;
    QMenu* itmModel                           = nullptr;
    QActionGroup* grpModel                    = nullptr;
    QAction* itmModelSpecified                = nullptr;
    QAction* itmModelRefined                  = nullptr;
    QAction* itmLayers                        = nullptr;
    QMenu* itmHelp                            = nullptr;
    QMenu* itmExport                          = nullptr;
    QAction* itmOpenParameters                = nullptr;
    QAction* itmExportTraceImage              = nullptr;
    QAction* itmExportTraceData               = nullptr;
    QAction* itmExportTraceNpz                = nullptr;
    QAction* itmFitThresholds                 = nullptr;
    QAction* itmExportProfile                 = nullptr;
    QAction* itmExportResults                 = nullptr;
    QMenu* mnuClipboard                       = nullptr;
    SpinBoxStyle* spinBoxStyle                = nullptr;
    SplitContainer* splMain                   = nullptr;
    QGroupBox* grpSonicField                  = nullptr;
    QGroupBox* grpTransducer                  = nullptr;
    QGroupBox* grpSimulation                  = nullptr;
    QGroupBox* grpMedium                      = nullptr;
    QDoubleSpinBox* numFullWidth              = nullptr;
    QComboBox* cmbWidthReso                   = nullptr;
    QDoubleSpinBox* numHeightReso             = nullptr;
    QDoubleSpinBox* numD                      = nullptr;
    QCheckBox* chkSolidAngle                  = nullptr;
    QDoubleSpinBox* numSolidAngle             = nullptr;
    QLabel* lblF                              = nullptr;
    QDoubleSpinBox* numF                      = nullptr;
    QCheckBox* chkAttenuation                 = nullptr;
    QLabel* lblV                              = nullptr;
    QDoubleSpinBox* numZ1                     = nullptr;
    QDoubleSpinBox* numLambda1                = nullptr;
    QDoubleSpinBox* numZ2                     = nullptr;
    QDoubleSpinBox* numLambda2                = nullptr;
    QLabel* lblAlpha1                         = nullptr;
    QDoubleSpinBox* numAlpha1                 = nullptr;
    QLabel* lblR1                             = nullptr;
    QDoubleSpinBox* numR1                     = nullptr;
    QLabel* lblAlpha2                         = nullptr;
    QDoubleSpinBox* numAlpha2                 = nullptr;
    QLabel* lblR2                             = nullptr;
    QDoubleSpinBox* numR2                     = nullptr;
    QCheckBox* chkNumericalIntegraltion       = nullptr;
    QCheckBox* chkNumericalIntegForTransducer = nullptr;
    QDoubleSpinBox* numZ                      = nullptr;
    QPushButton* btnExecZ                     = nullptr;
    QPushButton* btnTraceZ                    = nullptr;
    QLabel* lblPeakHeight                     = nullptr;
    QLineEdit* txtPeakHeight                  = nullptr;
    QDoubleSpinBox* numBeamRange              = nullptr;
    QLabel* lblBeamRadius                     = nullptr;
    QLineEdit* txtBeamRadius                  = nullptr;
    QLineEdit* txtPowerDensityRatio           = nullptr;
    QPushButton* btnExit                      = nullptr;
    QProgressBar* prgProgress                 = nullptr;
    QLabel* lblProgress                       = nullptr;
    QCheckBox* chkShowSonicBeam               = nullptr;
    QCheckBox* chkShowBeamProfile             = nullptr;
    SonicFieldView* picSonicField             = nullptr;
    BeamView* picBeam                         = nullptr;
    QDoubleSpinBox* numUpperThreshold         = nullptr;
    QDoubleSpinBox* numLowerThreshold         = nullptr;

    // Declared last so they end first: their bodies use the members above.
    std::unique_ptr<WorkerThread> execZThread;
    std::unique_ptr<WorkerThread> traceZThread;
};

} // namespace Kiv::Application
