#pragma once

#include <memory>

#include <QAction>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QtTest>

#include "plots/PlotWindow.h"
#include "ui/Velmaris.h"

namespace Kiv::Application::Testing {

// Long enough for any run the window tests start; a run that takes longer has hung.
inline constexpr int runTimeoutMs = 120000;

// The window under test and the error boxes it has shown, each with the detail under its text.
// A Qt Test class derives from QObject and from this; its init() verifies OpenWindow().
class WindowFixture
{
  protected:
    std::unique_ptr<Velmaris> window;
    QStringList errors;
    QStringList notices;
    QStringList errorDetails;

    enum class Shown { Exposed, Active };

    // A new window whose error and information boxes are recorded in errors and notices
    // instead of popping up, shown and waited for until it is exposed or active; false if it
    // did not get there in time.
    [[nodiscard]] bool OpenWindow(Shown until = Shown::Exposed)
    {
        window = std::make_unique<Velmaris>();
        errors.clear();
        notices.clear();
        errorDetails.clear();
        window->SetErrorPresenter([this](const QString& text, const QString& detail) {
            errors << text;
            errorDetails << detail;
        });
        window->SetNoticePresenter(
            [this](const QString& text, const QString&) { notices << text; });
        // The tests run small grids, which the resolution check may rightly warn about, and
        // their runs leave notes; the status text stays quiet unless a test sets a check of its
        // own.
        window->SetStatusCheck([](const Parameters&, const std::vector<std::string>&) {
            return std::vector<std::string>();
        });
        window->show();
        return until == Shown::Active ? QTest::qWaitForWindowActive(window.get())
                                      : QTest::qWaitForWindowExposed(window.get());
    }

    // The window's child of that name and type; a missing one ends the test program at once.
    template <class T> T* Find(const QString& name) const
    {
        auto* child = window->findChild<T*>(name);
        if (!child)
            qFatal("no object %s", qPrintable(name));
        return child;
    }
    QWidget* Widget(const QString& name) const { return Find<QWidget>(name); }
    QDoubleSpinBox* Spin(const QString& name) const { return Find<QDoubleSpinBox>(name); }
    QPushButton* Button(const QString& name) const { return Find<QPushButton>(name); }
    QString Text(const QString& name) const { return Find<QLineEdit>(name)->text(); }

    // The plot window, opened from its menu item and waited for until exposed; null if it did
    // not get there in time.
    PlotWindow* OpenPlots()
    {
        window->findChild<QAction*>("itmPlots")->trigger();
        PlotWindow* plots = window->Plots();
        if (plots && !QTest::qWaitForWindowExposed(plots))
            return nullptr;
        return plots;
    }

    // Lets every pending repaint happen, so that a counter starts from quiet.
    static void Settle() { QTest::qWait(50); }
};

} // namespace Kiv::Application::Testing
