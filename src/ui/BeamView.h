#pragma once

#include <QWidget>

class QPainter;

namespace Kiv::Application {

// The beam view: the trace image, the profile curve and their lines. It draws nothing of its
// own; the window paints it from the current buffers and controls.
class BeamView : public QWidget
{
    Q_OBJECT

  public:
    explicit BeamView(QWidget* parent);

  signals:
    void Paint(QPainter& painter);
    void Layout();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

} // namespace Kiv::Application
