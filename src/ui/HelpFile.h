#pragma once

#include <functional>
#include <utility>

#include <QObject>
#include <QString>

class QLocale;

namespace Kiv::Application {

struct HelpFile
{
    static constexpr const char* japanCulture     = "ja-JP";
    static constexpr const char* jpManualFileName = "Velmaris_Manual.pdf";
    static constexpr const char* enManualFileName = "Velmaris_Manual_en.pdf";
    static constexpr const char* failedToOpen     = "1017:Failed to open the help file:";
};

// Culture name in the language-REGION form ("ja-JP") of a Qt locale, whose name is "ja_JP".
QString CultureName(const QLocale& locale);

// "Velmaris_Manual.pdf" for the culture "ja-JP" exactly, "Velmaris_Manual_en.pdf" for any other.
QString ManualFileName(const QString& cultureName);

// Opens a document with the desktop's viewer. Tests put a fake behind it, so no viewer starts.
class DocumentOpener
{
  public:
    // Called on the window thread, at most once per Open, with the reason the opener gave up.
    using LateFailure = std::function<void(const QString& reason)>;

    virtual ~DocumentOpener() = default;
    // Empty once the viewer was started; otherwise why the document cannot be opened. A failure
    // the opener only reports by its exit status shortly afterwards goes to lateFailure.
    virtual QString Open(const QString& path, LateFailure lateFailure) = 0;
};

// Checks that the file is there and readable, then starts the desktop opener with the path as
// its only argument, without a shell. The window thread waits only for the program to start;
// its exit status counts while it comes within watchMs (the opener finds no viewer, or the
// viewer refuses the file). Later it is the viewer's own business: the desktop opener may run
// the viewer in the foreground for as long as the manual stays open.
class DesktopOpener : public DocumentOpener
{
  public:
    // Starting is quick whether the program runs or not; a start that takes longer has failed.
    static constexpr int startWaitMs = 1000;

    explicit DesktopOpener(QString program = QStringLiteral("xdg-open"), int watchMs = 5000)
        : program_(std::move(program)), watchMs_(watchMs)
    {}
    QString Open(const QString& path, LateFailure lateFailure) override;

  private:
    QString program_;
    int watchMs_;
    QObject running_; // parent of the opener processes that have not finished yet
};

// Opens the manual of the culture from the program's directory. Returns an empty string, or
// the error box text: "1017:Failed to open the help file:" directly followed by the reason.
// A failure found later goes to report, as the same text.
QString OpenHelpFile(DocumentOpener& opener, const QString& directory, const QString& cultureName,
                     std::function<void(const QString& text)> report);

} // namespace Kiv::Application
