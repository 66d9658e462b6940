#include "ui/HelpFile.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>

namespace Kiv::Application {

QString CultureName(const QLocale& locale)
{
    QString name = locale.name();
    name.replace(QLatin1Char('_'), QLatin1Char('-'));
    return name;
}

QString ManualFileName(const QString& cultureName)
{
    return QString::fromLatin1(cultureName == QLatin1String(HelpFile::japanCulture)
                                   ? HelpFile::jpManualFileName
                                   : HelpFile::enManualFileName);
}

QString DesktopOpener::Open(const QString& path)
{
    // The desktop opener reports nothing back once detached (and some report success for a
    // missing file), so what can be checked here is checked before it starts.
    const QFileInfo file(path);
    if (!file.exists())
        return QStringLiteral("No such file or directory: ") + path;
    if (!file.isFile())
        return QStringLiteral("Not a regular file: ") + path;
    if (!file.isReadable())
        return QStringLiteral("Permission denied: ") + path;

    QProcess process;
    process.setProgram(program_);
    process.setArguments({path}); // one argument, no shell: the path cannot become a command
    process.setStandardInputFile(QProcess::nullDevice());
    if (!process.startDetached())
        return program_ + QStringLiteral(": ") + process.errorString();
    return QString();
}

QString OpenHelpFile(DocumentOpener& opener, const QString& directory, const QString& cultureName)
{
    const QString path   = QDir(directory).filePath(ManualFileName(cultureName));
    const QString reason = opener.Open(path);
    if (reason.isEmpty())
        return QString();
    return QString::fromLatin1(HelpFile::failedToOpen) + reason;
}

} // namespace Kiv::Application
