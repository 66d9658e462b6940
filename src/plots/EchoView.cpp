/*
 * Builds the shared part of an echo tab and drives its computation. AddRows lays out the specimen
 * row, the notes line and the plot. Compute runs the subclass's MakeWork on a BackgroundJob. While
 * the work runs, the button reads Stop and a 250 ms timer shows progress; when it ends, the button
 * is restored and ShowResult reads what the work wrote.
 */
#include "plots/EchoView.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace Kiv::Application::Plots {

namespace {

constexpr const char* computeText = "&Compute";
constexpr const char* stopText    = "&Stop";

} // namespace

EchoView::EchoView(const QStringList& specimens) : specimens_(specimens)
{
    progress_ = new QTimer(this);
    progress_->setInterval(250);
    // Permille stays 0 while the work cannot say how far it has come, and the note then keeps
    // "Computing..." instead of showing 0 %; a permille of 734 shows as 73 %.
    connect(progress_, &QTimer::timeout, this, [this] {
        if (const int permille = job_.Permille(); permille > 0)
            note_->setText(QString("Computing... %1 %").arg(permille / 10));
    });
}

void EchoView::AddRows(QHBoxLayout* settings, const char* prefix)
{
    auto* top = new QHBoxLayout;
    specimen_ = new QComboBox(this);
    specimen_->setObjectName(QString("cmb%1Specimen").arg(prefix));
    specimen_->addItem("Medium 2");
    specimen_->addItems(specimens_);
    specimen_->setToolTip("What lies below medium 1, the coupling fluid");
    plate_ = new QDoubleSpinBox(this);
    plate_->setObjectName(QString("num%1Plate").arg(prefix));
    plate_->setRange(0, 100000);
    plate_->setDecimals(0);
    plate_->setSuffix(" µm");
    plate_->setSpecialValueText("half-space");
    plate_->setToolTip("0: the specimen fills the space below; else a plate of this thickness "
                       "with the coupling fluid below it");
    compute_ = new QPushButton(computeText, this);
    compute_->setObjectName(QString("btn%1Compute").arg(prefix));
    top->addWidget(new QLabel("Specimen below medium 1:", this));
    top->addWidget(specimen_);
    top->addWidget(new QLabel("Plate:", this));
    top->addWidget(plate_);
    top->addStretch();
    top->addWidget(compute_);
    settings->addStretch();
    AddPlot(settings, QString("plot%1").arg(prefix).toUtf8().constData(),
            QString("lbl%1Readout").arg(prefix).toUtf8().constData());
    // AddPlot gave this widget a vertical layout of bar, plot and readout. The specimen row goes
    // above the bar, and the note at index 2 lands between the bar and the plot.
    auto* rows = static_cast<QVBoxLayout*>(layout());
    rows->insertLayout(0, top);
    // A line of notes that never widens the window.
    note_ = new QLabel(this);
    note_->setObjectName(QString("lbl%1Note").arg(prefix));
    note_->setWordWrap(true);
    note_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    note_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    rows->insertWidget(2, note_);
    connect(compute_, &QPushButton::clicked, this, &EchoView::ComputeOrStop);
}

SpecimenChoice EchoView::Specimen() const
{
    // Index 0 is "Medium 2"; the offered specimens start at index 1, and a plate of 0 means a
    // half-space.
    return {specimen_->currentIndex(), specimen_->currentText(), plate_->value()};
}

void EchoView::ComputeOrStop()
{
    if (job_.Running()) {
        job_.Stop();
        return;
    }
    auto work = MakeWork();
    if (!work)
        return;
    note_->setText("Computing...");
    compute_->setText(stopText);
    progress_->start();
    job_.Start(std::move(work), [this] {
        progress_->stop();
        compute_->setText(computeText);
        ShowResult();
    });
}

QString EchoView::Failure(const EchoOutcome& outcome) const
{
    if (outcome.stopped)
        return "Stopped.";
    return outcome.error;
}

} // namespace Kiv::Application::Plots
