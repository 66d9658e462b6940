#pragma once

#include <QWidget>

namespace Kiv::Application {

class Velmaris;

// The geometry view: the simulated cross-section under the transducer.
class SonicFieldView : public QWidget
{
    Q_OBJECT

  public:
    SonicFieldView(Velmaris& owner, QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Velmaris& owner;
};

} // namespace Kiv::Application
