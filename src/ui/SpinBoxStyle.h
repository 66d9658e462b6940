#pragma once

#include <QProxyStyle>

namespace Kiv::Application {

// The platform style with narrower arrow buttons on spin boxes, so that the values fit the
// panel's small fixed boxes (θ has 40 px for "22.0").
class SpinBoxStyle : public QProxyStyle
{
    Q_OBJECT

  public:
    static constexpr int buttonWidth = 11;

    using QProxyStyle::QProxyStyle;

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                         SubControl subControl, const QWidget* widget) const override;
};

} // namespace Kiv::Application
