/*
 * Builds the main window's controls and wires them to its handlers. InitializeComponent sets the
 * panel font and the shared spin-box style, then builds the menu and a split container: the
 * parameter groups go in its first panel, and the two views with the threshold boxes go in its
 * second. Small helpers give each widget an object name and a fixed position. AddSpin and AddCheck
 * take their starting values from the input table and liveParameters, and write each committed
 * change back to liveParameters. ConnectHandlers runs last, once every default is in place, so
 * setting up runs none of the named handlers.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "ui/BeamView.h"
#include "ui/SonicFieldView.h"
#include "ui/SpinBoxStyle.h"
#include "ui/SplitContainer.h"
#include "ui/Velmaris.h"

namespace Kiv::Application {

namespace {
// Every text of the panel fits its fixed box at this size (checked on screenshots).
constexpr const char* panelFontFamily = "IPAPGothic";
constexpr int panelFontPixels         = 10;
// Result boxes use this height as well, so a result box lines up with the spin boxes in its row.
constexpr int spinHeight              = 19;
constexpr int checkHeight             = 16;
constexpr int buttonHeight            = 23;
// With spinHeight this gives a box 50 × 19. For example, txtPeakHeight at (230, 140) spans x 230
// to 280, which stays inside its 300-wide group.
constexpr int resultBoxWidth          = 50;

// Positions are absolute in the parent's coordinates, because no layout manages these widgets; the
// object name is what findChild looks up.
QGroupBox* AddGroup(QWidget* parent, const char* name, const char* title, QRect geometry)
{
    auto* group = new QGroupBox(title, parent);
    group->setObjectName(name);
    group->setGeometry(geometry);
    return group;
}

QPushButton* AddButton(QWidget* parent, const char* name, const char* text, QRect geometry)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setGeometry(geometry);
    button->setAutoDefault(false);
    return button;
}

// This is a read-only output box: the window writes computed results into it, and the user can
// select the text but cannot edit it.
QLineEdit* AddResultBox(QWidget* parent, const char* name, int x, int y)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setReadOnly(true);
    box->setGeometry(x, y, resultBoxWidth, spinHeight);
    return box;
}
} // namespace

// adjustSize measures the text in the font the label inherits, so the window font must be set
// before any label is made; InitializeComponent does this first.
QLabel* Velmaris::AddLabel(QWidget* parent, const char* name, const QString& text, int x, int y)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->move(x, y);
    label->adjustSize(); // labels size themselves to their text
    return label;
}

// Decimals first, then the range, then the value: a new spin box holds two decimals and
// 0..99.99, which would clip the default otherwise.
QDoubleSpinBox* Velmaris::AddSpin(QWidget* parent, Input id, int x, int y, int w, QLabel* label)
{
    // The object name comes from spec.control, which is how SpinOf finds this box again later
    // through findChild.
    const InputSpec& spec = Spec(id);
    auto* box             = new QDoubleSpinBox(parent);
    // control is given as a pointer and a length, so it need not end in a null.
    box->setObjectName(QString::fromUtf8(spec.control.data(), spec.control.size()));
    box->setDecimals(spec.decimals);
    box->setRange(spec.minimum, spec.maximum);
    box->setSingleStep(spec.step);
    box->setValue(spec.defaultValue);
    // A value counts once it is committed (Enter, focus out, arrows), not per keystroke:
    // typing 3000 into W must not meet the W > D rule at 3.
    box->setKeyboardTracking(false);
    box->setGeometry(x, y, w, spinHeight);
    // Every spin box shares the one style object, so spinBoxStyle must exist before the first
    // AddSpin call.
    box->setStyle(spinBoxStyle);
    // The buddy makes the label's & mnemonic move focus to the box; for example, Alt+F focuses
    // numFullWidth.
    if (label)
        label->setBuddy(box);
    // This is connected only after setValue, so the default is not sent to liveParameters a second
    // time. Qt calls slots in the order they were connected, so any handler connected later in
    // ConnectHandlers finds liveParameters already updated.
    connect(box, &QDoubleSpinBox::valueChanged, this, [this, id](double value) {
        liveParameters.Set(id, value);
        ShowIdleStatus();
    });
    return box;
}

QCheckBox* Velmaris::AddCheck(QWidget* parent, const char* name, const QString& text, int x, int y,
                              int w, Flag flag)
{
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    // The box is checked before toggled is connected, so creating it writes nothing back to
    // liveParameters.
    box->setChecked(liveParameters.Get(flag));
    // A positive w fixes the width. Zero lets the box size itself to its text; chkShowSonicBeam
    // passes 0.
    if (w > 0)
        box->setGeometry(x, y, w, checkHeight);
    else {
        box->move(x, y);
        box->adjustSize();
    }
    // toggled also fires on setChecked from code, unlike the clicked signal used in
    // ConnectHandlers. So liveParameters follows the boxes even when ApplyParameters sets them.
    connect(box, &QCheckBox::toggled, this, [this, flag](bool checked) {
        liveParameters.Set(flag, checked);
        ShowIdleStatus();
    });
    return box;
}

void Velmaris::InitializeComponent()
{
    // Set on the window before any child exists, so every label and box inherits this font before
    // measuring itself.
    QFont panelFont(panelFontFamily);
    panelFont.setPixelSize(panelFontPixels);
    setFont(panelFont);
    spinBoxStyle = new SpinBoxStyle();
    // The window owns the style object, so it is deleted along with the window.
    spinBoxStyle->setParent(this);

    CreateMenu();
    splMain = new SplitContainer(this);
    splMain->setObjectName("splMain");
    // As the central widget, the splitter is owned by the window.
    setCentralWidget(splMain);
    CreatePaneControls();
    CreateClipboardMenu();
    // This runs after all controls exist, because every connection dereferences the member
    // pointers set above.
    ConnectHandlers();
    // Open becomes enabled; each export item also depends on runRecord holding a completed run.
    EnableFileItems(true);
    setMinimumSize(startClientWidth, startClientHeight);
}

// Controls are created in tab order: Qt's focus chain follows creation.
void Velmaris::CreatePaneControls()
{
    QWidget* pane1 = splMain->Panel1();
    // Created first, so Exit comes first in the focus chain.
    btnExit        = AddButton(pane1, "btnExit", "&Exit", QRect(760, 325, 100, buttonHeight));
    CreateSonicFieldGroup(pane1);
    CreateTransducerGroup(pane1);
    CreateSimulationGroup(pane1);
    CreateMediumGroup(pane1);

    // The bar starts hidden, at 0 and without text, until a run shows it.
    prgProgress = new QProgressBar(pane1);
    prgProgress->setObjectName("prgProgress");
    prgProgress->setGeometry(400, 275, 300, 20);
    prgProgress->setTextVisible(false);
    prgProgress->setValue(0);
    prgProgress->hide();
    // It gets no geometry here; PlaceStatusText positions it.
    lblProgress = new QLabel(pane1);
    lblProgress->setObjectName("lblProgress");
    // Placed by PlaceStatusText: between runs it may hold several sentences (ShowIdleStatus).
    lblProgress->setWordWrap(true);
    lblProgress->hide();
    // These sit below the Medium and Simulation groups and size themselves to their text.
    chkShowSonicBeam =
        AddCheck(pane1, "chkShowSonicBeam", "&Show Sonic Beam", 420, 350, 0, Flag::ShowSonicBeam);
    chkShowBeamProfile = AddCheck(pane1, "chkShowBeamProfile", "Show Beam &Profile", 550, 350, 0,
                                  Flag::ShowBeamProfile);

    QWidget* pane2 = splMain->Panel2();
    // The two views sit side by side, each 400 × 250, at x 0 and 400.
    picSonicField  = new SonicFieldView(pane2);
    picSonicField->setGeometry(0, 0, 400, 250);
    picBeam = new BeamView(pane2);
    picBeam->setGeometry(400, 0, 400, 250);
    // The threshold boxes have no label. They stand right of the beam view: upper at y 0, lower at
    // y 235, so the pair spans the view's 250-pixel height.
    numUpperThreshold = AddSpin(pane2, Input::UpperThreshold, 810, 0, 65, nullptr);
    numLowerThreshold = AddSpin(pane2, Input::LowerThreshold, 810, 235, 65, nullptr);
}

void Velmaris::CreateSonicFieldGroup(QWidget* pane)
{
    grpSonicField = AddGroup(pane, "grpSonicField", "Sonic Field", QRect(20, 20, 180, 145));
    QLabel* label = AddLabel(grpSonicField, "lblFullWidth", "&Full Width[um]:", 20, 27);
    numFullWidth  = AddSpin(grpSonicField, Input::FullWidth, 105, 25, 60, label);
    label         = AddLabel(grpSonicField, "lblWidthReso", "Width &Reso.[pixels]:", 20, 52);
    // The three entries are width resolutions in pixels. ApplyParameters maps N to index 0, 1 or 2
    // (256, 512, 1024), and any other N selects 512.
    cmbWidthReso  = new QComboBox(grpSonicField);
    cmbWidthReso->setObjectName("cmbWidthReso");
    cmbWidthReso->setGeometry(100, 70, 60, 20);
    // Filled before its handler is connected: adding the first item selects it, and the
    // buffers are to be allocated once, for the constructor's own selection.
    cmbWidthReso->addItems({"256", "512", "1024"});
    label->setBuddy(cmbWidthReso);
    label         = AddLabel(grpSonicField, "lblHeightReso", "&Height Reso.[pixels]:", 20, 95);
    numHeightReso = AddSpin(grpSonicField, Input::HeightReso, 100, 110, 60, label);
}

void Velmaris::CreateTransducerGroup(QWidget* pane)
{
    grpTransducer = AddGroup(pane, "grpTransducer", "Transducer", QRect(210, 20, 180, 145));
    QLabel* label = AddLabel(grpTransducer, "lblD", "&D[um]:", 20, 27);
    numD          = AddSpin(grpTransducer, Input::D, 105, 25, 60, label);
    // This box is bound to Flag::HalfAngle, the same flag ApplyParameters reads for it.
    chkSolidAngle = AddCheck(grpTransducer, "chkSolidAngle", "&Solid Angle[deg.]:", 20, 51, 112,
                             Flag::HalfAngle);
    numSolidAngle = AddSpin(grpTransducer, Input::HalfAngle, 105, 70, 40, nullptr);
    // The angle box and the f box start hidden, whatever the flags hold at start.
    numSolidAngle->hide();
    lblF = AddLabel(grpTransducer, "lblF", "f[&MHz]:", 20, 112);
    numF = AddSpin(grpTransducer, Input::F, 105, 110, 60, lblF);
    lblF->hide();
    numF->hide();
}

void Velmaris::CreateSimulationGroup(QWidget* pane)
{
    grpSimulation = AddGroup(pane, "grpSimulation", "Simulation", QRect(400, 20, 300, 250));
    chkNumericalIntegraltion =
        AddCheck(grpSimulation, "chkNumericalIntegraltion", "&Numerical Integraltion", 20, 25, 136,
                 Flag::NumericalIntegration);
    chkNumericalIntegForTransducer = AddCheck(grpSimulation, "chkNumericalIntegForTransducer",
                                              "&Numerical Integ. for Transducer", 40, 45, 185,
                                              Flag::NumericalIntegForTransducer);
    QLabel* label                  = AddLabel(grpSimulation, "lblZ", "&Z[um]:", 20, 75);
    numZ                           = AddSpin(grpSimulation, Input::Z, 60, 73, 70, label);
    btnExecZ =
        AddButton(grpSimulation, "btnExecZ", Msg::rstrExecZ, QRect(150, 70, 70, buttonHeight));
    btnTraceZ =
        AddButton(grpSimulation, "btnTraceZ", Msg::rstrTraceZ, QRect(150, 100, 100, buttonHeight));
    // Labels of read-only results carry no & mnemonic, since a result box takes no input to focus.
    lblPeakHeight = AddLabel(grpSimulation, "lblPeakHeight", "Peak Height[%]:", 100, 143);
    txtPeakHeight = AddResultBox(grpSimulation, "txtPeakHeight", 230, 140);
    label         = AddLabel(grpSimulation, "lblBeamRange", "&Beam Range[dB]:", 100, 167);
    numBeamRange  = AddSpin(grpSimulation, Input::BeamRange, 230, 165, 45, label);
    lblBeamRadius = AddLabel(grpSimulation, "lblBeamRadius", "Beam Radius[um]:", 100, 193);
    txtBeamRadius = AddResultBox(grpSimulation, "txtBeamRadius", 230, 190);
    // This label is never hidden or changed, so no member keeps it.
    AddLabel(grpSimulation, "lblPowerDensityRatio", "Pow. Density Ratio:", 100, 218);
    txtPowerDensityRatio = AddResultBox(grpSimulation, "txtPowerDensityRatio", 230, 215);
}

void Velmaris::CreateMediumGroup(QWidget* pane)
{
    grpMedium = AddGroup(pane, "grpMedium", "Medium", QRect(20, 180, 370, 170));
    chkAttenuation =
        AddCheck(grpMedium, "chkAttenuation", "&Attenuation", 200, 25, 83, Flag::Attenuation);
    // The V = fλ note starts hidden, like the attenuation fields.
    lblV = AddLabel(grpMedium, "lblV", QString::fromUtf8("(V=f\u03bb)"), 290, 26);
    lblV->hide();
    QLabel* label = AddLabel(grpMedium, "lblZ1", "Z&1[um]:", 20, 57);
    numZ1         = AddSpin(grpMedium, Input::Z1, 70, 55, 60, label);
    label         = AddLabel(grpMedium, "lblLambda1", QString::fromUtf8("\u03bb&1[um]:"), 20, 82);
    numLambda1    = AddSpin(grpMedium, Input::Lambda1, 70, 80, 60, label);
    label         = AddLabel(grpMedium, "lblZ2", "Z&2[um]:", 20, 112);
    numZ2         = AddSpin(grpMedium, Input::Z2, 70, 110, 60, label);
    label         = AddLabel(grpMedium, "lblLambda2", QString::fromUtf8("\u03bb&2[um]:"), 20, 137);
    numLambda2    = AddSpin(grpMedium, Input::Lambda2, 70, 135, 60, label);

    const QString alpha = QString::fromUtf8("\u03b1");
    // This is the units suffix shared by the labels R1 and R2.
    const QString r     = QString::fromUtf8("[E+6 kg/m^2\u30fbs]:");
    lblAlpha1           = AddLabel(grpMedium, "lblAlpha1", alpha + "&1[E-15 s^2/m]:", 180, 57);
    numAlpha1           = AddSpin(grpMedium, Input::Alpha1, 285, 55, 60, lblAlpha1);
    lblR1               = AddLabel(grpMedium, "lblR1", "R&1" + r, 180, 82);
    numR1               = AddSpin(grpMedium, Input::R1, 285, 80, 60, lblR1);
    lblAlpha2           = AddLabel(grpMedium, "lblAlpha2", alpha + "&2[E-15 s^2/m]:", 180, 112);
    numAlpha2           = AddSpin(grpMedium, Input::Alpha2, 285, 110, 60, lblAlpha2);
    lblR2               = AddLabel(grpMedium, "lblR2", "R&2" + r, 180, 137);
    numR2               = AddSpin(grpMedium, Input::R2, 285, 135, 60, lblR2);
    // The casts give the initializer list one element type, since QLabel* and QDoubleSpinBox*
    // differ. All eight attenuation widgets start hidden.
    for (QWidget* w : {static_cast<QWidget*>(lblAlpha1), static_cast<QWidget*>(numAlpha1),
                       static_cast<QWidget*>(lblR1), static_cast<QWidget*>(numR1),
                       static_cast<QWidget*>(lblAlpha2), static_cast<QWidget*>(numAlpha2),
                       static_cast<QWidget*>(lblR2), static_cast<QWidget*>(numR2)})
        w->hide();
}

// Value handlers are connected after the defaults are in, so setting up runs none of them;
// the width selection is the constructor's.
void Velmaris::ConnectHandlers()
{
    using Spin = QDoubleSpinBox;
    // For each spin box, the AddSpin lambda runs first and this handler runs after it, following
    // connection order.
    connect(numFullWidth, &Spin::valueChanged, this, &Velmaris::numFullWidth_ValueChanged);
    connect(cmbWidthReso, &QComboBox::currentIndexChanged, this,
            &Velmaris::cmbWidthReso_SelectedIndexChanged);
    connect(numHeightReso, &Spin::valueChanged, this, &Velmaris::numHeightReso_ValueChanged);
    connect(numD, &Spin::valueChanged, this, &Velmaris::numD_ValueChanged);
    // The check handlers use clicked, so they run only on a user's click. ApplyParameters calls
    // them itself after each setChecked.
    connect(chkSolidAngle, &QCheckBox::clicked, this, &Velmaris::chkSolidAngle_Click);
    connect(chkAttenuation, &QCheckBox::clicked, this, &Velmaris::chkAttenuation_Click);
    connect(numZ1, &Spin::valueChanged, this, &Velmaris::numZ1_ValueChanged);
    connect(numLambda1, &Spin::valueChanged, this, &Velmaris::numLambda1_ValueChanged);
    connect(numZ2, &Spin::valueChanged, this, &Velmaris::numZ2_ValueChanged);
    connect(numLambda2, &Spin::valueChanged, this, &Velmaris::numLambda2_ValueChanged);
    connect(numR2, &Spin::valueChanged, this, &Velmaris::numR2_ValueChanged);
    connect(numAlpha2, &Spin::valueChanged, this, &Velmaris::numAlpha2_ValueChanged);
    connect(numF, &Spin::valueChanged, this, &Velmaris::numF_ValueChanged);
    connect(numZ, &Spin::valueChanged, this, &Velmaris::numZ_ValueChanged);
    connect(chkNumericalIntegraltion, &QCheckBox::clicked, this,
            &Velmaris::chkNumericalIntegraltion_Click);
    connect(numBeamRange, &Spin::valueChanged, this, &Velmaris::numBeamRange_ValueChanged);
    connect(btnExecZ, &QPushButton::clicked, this, &Velmaris::btnExecZ_Click);
    connect(btnTraceZ, &QPushButton::clicked, this, &Velmaris::btnTraceZ_Click);
    connect(btnExit, &QPushButton::clicked, this, &Velmaris::btnExit_Click);
    connect(chkShowSonicBeam, &QCheckBox::clicked, this, &Velmaris::chkShowSonicBeam_Click);
    connect(chkShowBeamProfile, &QCheckBox::clicked, this, &Velmaris::chkShowBeamProfile_Click);
    connect(numLowerThreshold, &Spin::valueChanged, this,
            &Velmaris::numLowerThreshold_ValueChanged);
    connect(numUpperThreshold, &Spin::valueChanged, this,
            &Velmaris::numUpperThreshold_ValueChanged);
    // The views send their paint and layout requests here, so the window does the drawing from its
    // own state.
    connect(picBeam, &BeamView::Paint, this, &Velmaris::picBeam_Paint);
    connect(picBeam, &BeamView::Layout, this, &Velmaris::picBeam_Layout);
    // A context-menu request on the beam view opens the clipboard menu.
    connect(picBeam, &BeamView::customContextMenuRequested, this, &Velmaris::mnuClipboard_Popup);
    connect(picSonicField, &SonicFieldView::Paint, this, &Velmaris::picSonicField_Paint);
    connect(picSonicField, &SonicFieldView::Layout, this, &Velmaris::picSonicField_Layout);
    connect(picSonicField, &SonicFieldView::MouseDown, this, &Velmaris::picSonicField_MouseDown);
    // Each panel's layout signal lets the window place that panel's contents itself.
    connect(splMain->Panel1(), &LayoutPanel::Layout, this, &Velmaris::splMain_Panel1_Layout);
    connect(splMain->Panel2(), &LayoutPanel::Layout, this, &Velmaris::splMain_Panel2_Layout);
    // lblProgress may show links; activating one calls this handler.
    connect(lblProgress, &QLabel::linkActivated, this, &Velmaris::lblProgress_LinkActivated);
}

} // namespace Kiv::Application
