#pragma once

#include <utility>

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
    virtual ~DocumentOpener() = default;
    // Empty once the viewer was started; otherwise why the document cannot be opened.
    virtual QString Open(const QString& path) = 0;
};

// Checks that the file is there and readable, then starts the desktop opener with the path as
// its only argument, without a shell, and does not wait for it.
class DesktopOpener : public DocumentOpener
{
  public:
    explicit DesktopOpener(QString program = QStringLiteral("xdg-open"))
        : program_(std::move(program))
    {}
    QString Open(const QString& path) override;

  private:
    QString program_;
};

// Opens the manual of the culture from the program's directory. Returns an empty string, or
// the error box text: "1017:Failed to open the help file:" directly followed by the reason.
QString OpenHelpFile(DocumentOpener& opener, const QString& directory, const QString& cultureName);

} // namespace Kiv::Application
