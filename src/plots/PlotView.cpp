#include "plots/PlotView.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <qcustomplot.h>

namespace Kiv::Application::Plots {

namespace {

// Writes through a link to its target and straight into anything that is not a regular file;
// a regular file is replaced only once the new content is complete.
QString WriteBytes(const QString& path, const QByteArray& bytes)
{
    const QFileInfo info(path);
    QString target = path;
    if (info.isSymLink()) {
        target = info.symLinkTarget();
    }
    const QFileInfo targetInfo(target);
    if (targetInfo.exists() && !targetInfo.isFile()) {
        QFile file(target);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return path + ": " + file.errorString();
        return {};
    }
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return path + ": " + file.errorString();
    return {};
}

} // namespace

QComboBox* PlotView::NewScaleBox(const char* name)
{
    auto* scale = new QComboBox(this);
    scale->setObjectName(name);
    scale->addItems({"Linear [% of source]", "dB re maximum"});
    return scale;
}

QDoubleSpinBox* PlotView::NewFloorBox(const char* name, double floorDb)
{
    auto* floor = new QDoubleSpinBox(this);
    floor->setObjectName(name);
    floor->setRange(-200, -1);
    floor->setDecimals(0);
    floor->setValue(floorDb);
    floor->setSuffix(" dB");
    return floor;
}

QCustomPlot* PlotView::AddPlot(QHBoxLayout* bar, const char* plotName, const char* readoutName)
{
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    plot_ = new QCustomPlot(this);
    plot_->setObjectName(plotName);
    plot_->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    plot_->setMouseTracking(true);
    plot_->setMinimumSize(320, 240);
    layout->addWidget(plot_, 1);
    readout_ = new QLabel(this);
    readout_->setObjectName(readoutName);
    readout_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The readout changes with every move of the mouse: it must never ask for a wider window
    // (which would push it past the screen's edge); a long one is cut at the right.
    readout_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(readout_);
    return plot_;
}

void PlotView::Replot()
{
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

// A view is visible only while its window is shown and its tab is the current one.
void PlotView::ReplotInView()
{
    if (isVisible())
        Replot();
}

void PlotView::ShowReadout(QMouseEvent* event)
{
    const QPointF at = event->position();
    readout_->setText(
        ReadoutAt(plot_->xAxis->pixelToCoord(at.x()), plot_->yAxis->pixelToCoord(at.y())));
}

QWidget* PlotView::PlotWidget() const
{
    return plot_;
}

std::pair<double, double> PlotView::AxisRange(Qt::Orientation orientation) const
{
    const QCPRange r = (orientation == Qt::Horizontal ? plot_->xAxis : plot_->yAxis)->range();
    return {r.lower, r.upper};
}

QPoint PlotView::PlotPixel(double key, double value) const
{
    return QPointF(plot_->xAxis->coordToPixel(key), plot_->yAxis->coordToPixel(value)).toPoint();
}

QString PlotView::ExportImage(const QString& path, QSize size, const QString& title)
{
    if (size.isEmpty())
        size = plot_->size().width() >= 320 ? plot_->size() : QSize(800, 600);
    const bool pdf = QFileInfo(path).suffix().compare("pdf", Qt::CaseInsensitive) == 0;
    // The library writes to a file name; it writes beside nothing of the user's, and the result
    // is then put in place as a whole.
    QTemporaryDir dir;
    if (!dir.isValid())
        return "Could not create a temporary folder: " + dir.errorString();
    const QString temporary = dir.filePath(pdf ? "plot.pdf" : "plot.png");
    const bool written      = pdf ? plot_->savePdf(temporary, size.width(), size.height(),
                                                   QCP::epAllowCosmetic, "Velmaris", title)
                                  : plot_->savePng(temporary, size.width(), size.height());
    Replot();
    QFile file(temporary);
    if (!written || !file.open(QIODevice::ReadOnly))
        return path + ": the picture could not be made.";
    return WriteBytes(path, file.readAll());
}

QString PlotView::ExportCsv(const QString& path) const
{
    return WriteBytes(path, Csv().toUtf8());
}

QString LabelNumber(double v)
{
    return QString::number(v, 'g', 6);
}

QCPItemStraightLine* NewLine(QCustomPlot* plot, const QPen& pen)
{
    auto* line = new QCPItemStraightLine(plot);
    line->setPen(pen);
    line->setSelectable(false);
    return line;
}

void PlaceHorizontal(QCPItemStraightLine* line, double y)
{
    line->point1->setCoords(0, y);
    line->point2->setCoords(1, y);
}

void PlaceVertical(QCPItemStraightLine* line, double x)
{
    line->point1->setCoords(x, 0);
    line->point2->setCoords(x, 1);
}

QCPItemText* NewLabel(QCustomPlot* plot, const QColor& color, Qt::Alignment alignment)
{
    auto* text = new QCPItemText(plot);
    text->setColor(color);
    text->setPositionAlignment(alignment);
    text->setSelectable(false);
    text->setBrush(QBrush(QColor(255, 255, 255, 190)));
    text->setPadding(QMargins(2, 0, 2, 0));
    return text;
}

} // namespace Kiv::Application::Plots

namespace Kiv::Application::Plots {

LayerMarkItems::LayerMarkItems(QCustomPlot* plot, Qt::Orientation depthAxis)
    : plot_(plot), depthAxis_(depthAxis)
{}

void LayerMarkItems::Show(const LayerMarks& marks)
{
    const bool vertical = depthAxis_ == Qt::Vertical;
    while (labels_.size() < marks.names.size()) {
        auto* label = NewLabel(plot_, QColor(0, 90, 160), Qt::AlignLeft | Qt::AlignTop);
        label->position->setType(QCPItemPosition::ptPlotCoords);
        if (vertical) {
            label->position->setTypeX(QCPItemPosition::ptAxisRectRatio);
        } else {
            // Upright along its boundary, reading upwards, so a thin last layer's name still
            // fits before the plot's right edge.
            label->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
            label->setRotation(-90);
            label->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
        }
        labels_.push_back(label);
        lines_.push_back(NewLine(plot_, QPen(QColor(0, 200, 255), 1, Qt::DashLine)));
    }
    for (std::size_t i = 0; i < labels_.size(); ++i) {
        const bool shown = i < marks.names.size();
        // The first layer's label at the surface; the lines of the layers below the second,
        // the first boundary (Z1) being the view's own.
        const double top = !shown || i == 0 ? 0 : marks.topsUm[i - 1];
        labels_[i]->setVisible(shown);
        lines_[i]->setVisible(shown && i >= 2);
        if (!shown)
            continue;
        labels_[i]->setText(QString::fromStdString(marks.names[i]));
        if (vertical) {
            labels_[i]->position->setCoords(0.01, top);
            PlaceHorizontal(lines_[i], top);
        } else {
            labels_[i]->position->setCoords(top, 0.97);
            PlaceVertical(lines_[i], top);
        }
    }
}

int LayerMarkItems::LabelCount() const
{
    int count = 0;
    for (const QCPItemText* label : labels_)
        count += label->visible() ? 1 : 0;
    return count;
}

} // namespace Kiv::Application::Plots
