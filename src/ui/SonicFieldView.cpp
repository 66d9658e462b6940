#include "ui/SonicFieldView.h"

#include <QPainter>

namespace Kiv::Application {

SonicFieldView::SonicFieldView(Velmaris& owner, QWidget* parent) : QWidget(parent), owner(owner)
{
    setObjectName("picSonicField");
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void SonicFieldView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

} // namespace Kiv::Application
