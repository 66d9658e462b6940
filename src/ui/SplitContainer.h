#pragma once

#include <QFrame>

namespace Kiv::Application {

// A pane that announces every layout pass (resize, first show) so the window can re-place
// the controls that follow its size.
class LayoutPanel : public QWidget
{
    Q_OBJECT

  public:
    using QWidget::QWidget;

  signals:
    void Layout();

  protected:
    void resizeEvent(QResizeEvent* event) override;
};

// Two panes stacked vertically inside a sunken border: the upper one keeps a fixed height,
// the lower one takes the rest; the bar between them cannot be moved.
class SplitContainer : public QFrame
{
    Q_OBJECT

  public:
    static constexpr int borderWidth      = 2;
    static constexpr int splitterWidth    = 4;
    static constexpr int splitterDistance = 370;

    explicit SplitContainer(QWidget* parent = nullptr);

    LayoutPanel* Panel1() const { return panel1; }
    LayoutPanel* Panel2() const { return panel2; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void PlacePanels();

    LayoutPanel* panel1;
    LayoutPanel* panel2;
};

} // namespace Kiv::Application
