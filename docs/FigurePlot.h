// A plain plot frame for the manual's figures drawn at build time: axes with round ticks,
// lines clipped to the frame, marks.
#pragma once

#include <cmath>
#include <vector>

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRectF>
#include <QString>

namespace Kiv::Figures {

// A white picture of the given size and a painter on it, antialiased, in the figures' font.
struct Canvas
{
    QImage image;
    QPainter painter;

    Canvas(int width, int height) : image(width, height, QImage::Format_RGB32)
    {
        image.fill(Qt::white);
        painter.begin(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        QFont font("DejaVu Sans");
        font.setPixelSize(16);
        painter.setFont(font);
    }
    // The finished picture.
    QImage Done()
    {
        painter.end();
        return image;
    }
};

// A round step of about a sixth of the span: 1, 2 or 5 times a power of ten.
inline double TickStep(double span)
{
    const double raw  = span / 6;
    const double tens = std::pow(10, std::floor(std::log10(raw)));
    for (double f : {1.0, 2.0, 5.0})
        if (f * tens >= raw)
            return f * tens;
    return 10 * tens;
}

class Plot
{
  public:
    // x runs over [xMin, xMax], y over [yMin, yMax].
    Plot(QPainter& painter, QRectF frame, double xMax, double yMax, double yMin = 0,
         double xMin = 0)
        : painter_(painter), frame_(frame), xMax_(xMax), yMax_(yMax), yMin_(yMin), xMin_(xMin)
    {}

    QPointF At(double x, double y) const
    {
        return {frame_.left() + frame_.width() * (x - xMin_) / (xMax_ - xMin_),
                frame_.bottom() - frame_.height() * (y - yMin_) / (yMax_ - yMin_)};
    }

    // Ticks every xStep and yStep (0: a round step of the span).
    void Axes(const QString& xLabel, const QString& yLabel, double xStep = 0, double yStep = 0)
    {
        painter_.setPen(QPen(Qt::black, 1.5));
        painter_.drawRect(frame_);
        const QFontMetricsF metrics(painter_.font());
        xStep = xStep > 0 ? xStep : TickStep(xMax_ - xMin_);
        yStep = yStep > 0 ? yStep : TickStep(yMax_ - yMin_);
        for (double x = std::ceil(xMin_ / xStep - 1e-9) * xStep; x <= xMax_ + 1e-9; x += xStep) {
            const QPointF p = At(x, yMin_);
            painter_.drawLine(p, p + QPointF(0, 6));
            const QString text = QString::number(std::abs(x) < 1e-12 ? 0.0 : x);
            painter_.drawText(
                p + QPointF(-metrics.horizontalAdvance(text) / 2, 8 + metrics.ascent()), text);
        }
        for (double y = std::ceil(yMin_ / yStep - 1e-9) * yStep; y <= yMax_ + 1e-9; y += yStep) {
            const QPointF p = At(xMin_, y);
            painter_.drawLine(p, p - QPointF(6, 0));
            const QString text = QString::number(std::abs(y) < 1e-12 ? 0.0 : y);
            painter_.drawText(
                p + QPointF(-10 - metrics.horizontalAdvance(text), metrics.ascent() / 3), text);
        }
        painter_.drawText(QRectF(frame_.left(), frame_.bottom() + 28, frame_.width(), 24),
                          Qt::AlignHCenter, xLabel);
        painter_.save();
        painter_.translate(frame_.left() - 88, frame_.center().y());
        painter_.rotate(-90);
        painter_.drawText(QRectF(-frame_.height() / 2, -12, frame_.height(), 24), Qt::AlignHCenter,
                          yLabel);
        painter_.restore();
    }

    void Line(const std::vector<double>& xs, const std::vector<double>& ys, const QPen& pen)
    {
        QPainterPath path(At(xs.front(), ys.front()));
        for (std::size_t i = 1; i < xs.size(); ++i)
            path.lineTo(At(xs[i], ys[i]));
        painter_.save();
        painter_.setClipRect(frame_);
        painter_.setPen(pen);
        painter_.drawPath(path);
        painter_.restore();
    }

    // Open circles when round, crosses otherwise.
    void Mark(QPointF at, const QColor& colour, bool round)
    {
        painter_.setPen(QPen(colour, 1.6));
        painter_.setBrush(Qt::NoBrush);
        if (round) {
            painter_.drawEllipse(at, 3.5, 3.5);
        } else {
            painter_.drawLine(at + QPointF(-4, -4), at + QPointF(4, 4));
            painter_.drawLine(at + QPointF(-4, 4), at + QPointF(4, -4));
        }
    }

    // Marks at each point, clipped to the frame.
    void Marks(const std::vector<double>& xs, const std::vector<double>& ys, const QColor& colour,
               bool round)
    {
        painter_.save();
        painter_.setClipRect(frame_);
        for (std::size_t i = 0; i < xs.size(); ++i)
            Mark(At(xs[i], ys[i]), colour, round);
        painter_.restore();
    }

    QRectF Frame() const { return frame_; }

  private:
    QPainter& painter_;
    QRectF frame_;
    double xMax_;
    double yMax_;
    double yMin_;
    double xMin_;
};

} // namespace Kiv::Figures
