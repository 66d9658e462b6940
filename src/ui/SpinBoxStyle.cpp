#include "ui/SpinBoxStyle.h"

namespace Kiv::Application {

QRect SpinBoxStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                   SubControl subControl, const QWidget* widget) const
{
    QRect rect = QProxyStyle::subControlRect(control, option, subControl, widget);
    if (control != CC_SpinBox)
        return rect;
    const int spare =
        QProxyStyle::subControlRect(control, option, SC_SpinBoxUp, widget).width() - buttonWidth;
    if (spare <= 0)
        return rect;
    if (subControl == SC_SpinBoxUp || subControl == SC_SpinBoxDown)
        rect.setLeft(rect.left() + spare);
    else if (subControl == SC_SpinBoxEditField)
        rect.setRight(rect.right() + spare);
    return rect;
}

} // namespace Kiv::Application
