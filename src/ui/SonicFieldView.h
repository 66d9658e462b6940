#pragma once

#include <QWidget>

class QPainter;

namespace Kiv::Application {

// The geometry view: the simulated cross-section under the transducer. It draws nothing of its
// own; the window paints it from the controls and takes its clicks.
class SonicFieldView : public QWidget
{
    Q_OBJECT

  public:
    explicit SonicFieldView(QWidget* parent);

  signals:
    void Paint(QPainter& painter);
    void Layout();
    // Any mouse button; y is the row pressed.
    void MouseDown(int y);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

} // namespace Kiv::Application
