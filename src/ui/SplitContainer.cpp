#include "ui/SplitContainer.h"

#include <algorithm>

namespace Kiv::Application {

void LayoutPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    emit Layout();
}

SplitContainer::SplitContainer(QWidget* parent)
    : QFrame(parent), panel1(new LayoutPanel(this)), panel2(new LayoutPanel(this))
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(borderWidth);
    panel1->setObjectName("Panel1");
    panel2->setObjectName("Panel2");
    PlacePanels();
}

void SplitContainer::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    PlacePanels();
}

void SplitContainer::PlacePanels()
{
    const QRect inside = contentsRect();
    const int lowerTop = inside.top() + splitterDistance + splitterWidth;
    panel1->setGeometry(inside.left(), inside.top(), inside.width(), splitterDistance);
    panel2->setGeometry(inside.left(), lowerTop, inside.width(),
                        std::max(0, inside.bottom() + 1 - lowerTop));
}

} // namespace Kiv::Application
