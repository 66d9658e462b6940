#pragma once

#include <QWidget>

namespace Kiv::Application {

class Velmaris;

// The beam view: the trace image, the profile curve and their lines.
class BeamView : public QWidget
{
    Q_OBJECT

  public:
    BeamView(Velmaris& owner, QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Velmaris& owner;
};

} // namespace Kiv::Application
