#include "ui/BeamView.h"

#include <QPainter>

namespace Kiv::Application {

BeamView::BeamView(QWidget* parent) : QWidget(parent)
{
    setObjectName("picBeam");
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setContextMenuPolicy(Qt::CustomContextMenu);
}

void BeamView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    emit Paint(painter);
}

void BeamView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    emit Layout();
}

} // namespace Kiv::Application
