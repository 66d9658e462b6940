#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "ui/Velmaris.h"

namespace Kiv::Application {

void Velmaris::CreateMenu()
{
    mnuMainMenu = new QMenuBar(this);
    mnuMainMenu->setObjectName("mnuMainMenu");
    mnuMainMenu->setFixedHeight(menuStripHeight);
    setMenuBar(mnuMainMenu);

    itmFile = mnuMainMenu->addMenu("&File");
    itmFile->setObjectName("itmFile");
    QAction* itmExit = itmFile->addAction("E&xit");
    itmExit->setObjectName("itmExit");
    itmExit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    connect(itmExit, &QAction::triggered, this, &Velmaris::itmExit_Click);

    itmHelp = mnuMainMenu->addMenu("&Help");
    itmHelp->setObjectName("itmHelp");
    QAction* itmViewHelp = itmHelp->addAction("&View Help...");
    itmViewHelp->setObjectName("itmViewHelp");
    itmViewHelp->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F1));
    connect(itmViewHelp, &QAction::triggered, this, &Velmaris::itmViewHelp_Click);
    QAction* itmAboutVersion = itmHelp->addAction("&About Version Information...");
    itmAboutVersion->setObjectName("itmAboutVersion");
    connect(itmAboutVersion, &QAction::triggered, this, &Velmaris::itmAboutVersion_Click);
}

// Closing runs the closing handler, which ends both workers.
void Velmaris::btnExit_Click()
{
    close();
}

void Velmaris::itmExit_Click()
{
    btnExit_Click();
}

void Velmaris::itmViewHelp_Click() {}

void Velmaris::itmAboutVersion_Click() {}

} // namespace Kiv::Application
