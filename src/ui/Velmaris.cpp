#include "ui/Velmaris.h"

#include <algorithm>

#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QMessageBox>
#include <QScreen>
#include <QStyle>

#include "io/ResultDocument.h"
#include "sim/Geometry.h"
#include "ui/HelpFile.h"
#include "ui/TitleIcon.h"

namespace Kiv::Application {

Velmaris::Velmaris()
{
    setWindowTitle("Velmaris");
    errorPresenter = [this](const QString& text, const QString& detail) {
        QMessageBox box(QMessageBox::Critical, windowTitle(), text, QMessageBox::Ok, this);
        box.setInformativeText(detail);
        box.setDefaultButton(QMessageBox::Ok);
        box.exec();
    };
    noticePresenter = [this](const QString& text, const QString&) {
        QMessageBox box(QMessageBox::Information, windowTitle(), text, QMessageBox::Ok, this);
        box.exec();
    };
    documentOpener = std::make_unique<DesktopOpener>();
    statusCheck    = DefaultStatus;
    InitializeComponent();
    // Selecting N allocates the profile and the trace image for the default N and H.
    cmbWidthReso->setCurrentIndex(1);
    LimitZToTotalDepth();
    beamState.powerThreshold = PrivateDefault::powerThreshold;
    beamState.SetPropagatedSonic(nullptr);
    setWindowIcon(MakeTitleIcon());

    const QSize clientSize(startClientWidth, startClientHeight);
    const QScreen* screen = this->screen();
    if (screen)
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, clientSize,
                                        screen->availableGeometry()));
    else
        resize(clientSize);
}

Velmaris::~Velmaris()
{
    // The worker bodies use this window's members; they end before anything else goes.
    Velmaris_FormClosing();
}

void Velmaris::ShowError(const QString& text, const QString& detail)
{
    if (errorPresenter)
        errorPresenter(text, detail);
}

void Velmaris::ShowNotice(const QString& text)
{
    if (noticePresenter)
        noticePresenter(text, QString());
}

void Velmaris::Post(std::function<void()> fn)
{
    // Queued, never blocking: a worker must not wait for the window thread here.
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

void Velmaris::ShowFailure(const std::string& message)
{
    ShowError(QString::fromStdString(Io::FailureText(message, liveParameters.Snapshot())));
}

void Velmaris::SetZAsViewUpdate(double z)
{
    onlyViewUpdate = true;
    numZ->setValue(QString::number(z, 'g', 15).toDouble());
    onlyViewUpdate = false;
}

void Velmaris::SetZFromTraceRow(double z)
{
    SetZAsViewUpdate(z);
    // The box holds two decimals; the live value keeps the row's own depth (never past the
    // bottom of medium 2) until the user changes Z, so the next Exec Z reproduces the row.
    liveParameters.Set(Input::Z, std::min(z, numZ->maximum()));
}

void Velmaris::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!loaded) {
        loaded = true;
        Velmaris_Load();
    }
}

void Velmaris::closeEvent(QCloseEvent* event)
{
    Velmaris_FormClosing();
    event->accept();
}

} // namespace Kiv::Application
