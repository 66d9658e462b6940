#include "ui/SonicFieldView.h"

#include <QMouseEvent>
#include <QPainter>

namespace Kiv::Application {

SonicFieldView::SonicFieldView(QWidget* parent) : QWidget(parent)
{
    setObjectName("picSonicField");
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void SonicFieldView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    emit Paint(painter);
}

void SonicFieldView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    emit Layout();
}

void SonicFieldView::mousePressEvent(QMouseEvent* event)
{
    emit MouseDown(static_cast<int>(event->position().y()));
    event->accept();
}

} // namespace Kiv::Application
