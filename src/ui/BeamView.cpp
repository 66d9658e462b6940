#include "ui/BeamView.h"

#include <QPainter>

namespace Kiv::Application {

BeamView::BeamView(Velmaris& owner, QWidget* parent) : QWidget(parent), owner(owner)
{
    setObjectName("picBeam");
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void BeamView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

} // namespace Kiv::Application
