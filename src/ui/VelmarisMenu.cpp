#include <cassert>

#include <QAction>
#include <QDir>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>

#include "companion/General.h"
#include "ui/AboutVersion.h"
#include "ui/BeamView.h"
#include "ui/HelpFile.h"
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
    CreateFileMenuItems();
    QAction* itmExit = itmFile->addAction("E&xit");
    itmExit->setObjectName("itmExit");
    itmExit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    connect(itmExit, &QAction::triggered, this, &Velmaris::itmExit_Click);
    CreateViewMenu();
    CreateModelMenu();

    itmHelp = mnuMainMenu->addMenu("&Help");
    itmHelp->setObjectName("itmHelp");
    QAction* itmViewHelp = itmHelp->addAction("&View Help...");
    itmViewHelp->setObjectName("itmViewHelp");
    itmViewHelp->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F1));
    connect(itmViewHelp, &QAction::triggered, this, &Velmaris::itmViewHelp_Click);
    QAction* itmAboutVersion = itmHelp->addAction("&About Version Information...");
    itmAboutVersion->setObjectName("itmAboutVersion");
    connect(itmAboutVersion, &QAction::triggered, this, &Velmaris::itmAboutVersion_Click);

    // Alt+F and Alt+H belong to the labels Full Width and Height Reso.; F10 opens File, as on
    // most desktops, and the arrow keys lead on to the other menus.
    auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(menuKey, &QShortcut::activated, this,
            [this] { mnuMainMenu->setActiveAction(itmFile->menuAction()); });
}

// The beam view's menu for the secondary button; it stays enabled during a run.
void Velmaris::CreateClipboardMenu()
{
    mnuClipboard = new QMenu(picBeam);
    mnuClipboard->setObjectName("mnuClipboard");
    QAction* itmCopyImageToClipboard = mnuClipboard->addAction("Copy Image to Clipboard");
    itmCopyImageToClipboard->setObjectName("itmCopyImageToClipboard");
    connect(itmCopyImageToClipboard, &QAction::triggered, this,
            &Velmaris::itmCopyImageToClipboard_Click);
    QAction* itmCopyProfileToClipboard = mnuClipboard->addAction("&Copy Profile to Clipboard");
    itmCopyProfileToClipboard->setObjectName("itmCopyProfileToClipboard");
    connect(itmCopyProfileToClipboard, &QAction::triggered, this,
            &Velmaris::itmCopyProfileToClipboard_Click);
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

void Velmaris::SetDocumentOpener(std::unique_ptr<DocumentOpener> opener)
{
    documentOpener = std::move(opener);
}

// The manual of the user's culture, from the program's own directory; the viewer runs on its
// own and the window carries on. An opener that gives up a moment later is reported then.
// A failure box names, under its text, the manual's path, so that it can be opened by hand.
void Velmaris::itmViewHelp_Click()
{
    assert(documentOpener);
    const QString directory = QString::fromStdString(Kiv::Common::General::GetExecutingPath());
    const QString culture   = CultureName(QLocale::system());
    const QString detail    = QStringLiteral("Open the manual with a PDF viewer: ") +
                           QDir(directory).filePath(ManualFileName(culture));
    const QString failure =
        OpenHelpFile(*documentOpener, directory, culture,
                     [this, detail](const QString& text) { ShowError(text, detail); });
    if (!failure.isEmpty())
        ShowError(failure, detail);
}

void Velmaris::itmAboutVersion_Click()
{
    AboutVersion dialog(this);
    dialog.exec();
}

} // namespace Kiv::Application
