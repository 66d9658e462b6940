#include "ui/TitleIcon.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

namespace Kiv::Application {

namespace {
QPixmap DrawCone(int size)
{
    QImage image(size, size, QImage::Format_RGB888); // 24 bits per pixel
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setPen(QPen(QColor(255, 255, 0), 1));
    const int left          = 1;
    const int right         = size - 2;
    const int top           = 1;
    const int ellipseHeight = size / 4;
    const double middle     = (left + right) / 2.0;
    const double rim        = top + ellipseHeight / 2.0;
    const QPointF tip(middle, size - 2);
    painter.drawEllipse(QRect(left, top, right - left, ellipseHeight));
    painter.drawLine(QPointF(left, rim), tip);
    painter.drawLine(QPointF(right, rim), tip);
    return QPixmap::fromImage(image);
}
} // namespace

QIcon MakeTitleIcon()
{
    QIcon icon;
    icon.addPixmap(DrawCone(32));
    icon.addPixmap(DrawCone(16));
    return icon;
}

} // namespace Kiv::Application
