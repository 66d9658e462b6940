#include "ui/HelpFile.h"

#include <QDir>
#include <QElapsedTimer>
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

namespace {
// The exit statuses the desktop opener documents.
QString ExitReason(const QString& program, int status)
{
    const char* meaning = "";
    switch (status) {
    case 1:
        meaning = ": error in command line syntax";
        break;
    case 2:
        meaning = ": one of the files passed on the command line did not exist";
        break;
    case 3:
        meaning = ": a required tool could not be found";
        break;
    case 4:
        meaning = ": the action failed";
        break;
    default:
        break;
    }
    return QStringLiteral("%1 exited with status %2%3")
        .arg(QFileInfo(program).fileName())
        .arg(status)
        .arg(QLatin1String(meaning));
}
} // namespace

QString DesktopOpener::Open(const QString& path, LateFailure lateFailure)
{
    // Some openers report success for a missing file, so what can be checked here is checked
    // before one starts.
    const QFileInfo file(path);
    if (!file.exists())
        return QStringLiteral("No such file or directory: ") + path;
    if (!file.isFile())
        return QStringLiteral("Not a regular file: ") + path;
    if (!file.isReadable())
        return QStringLiteral("Permission denied: ") + path;

    auto* process = new QProcess(&running_);
    process->setProgram(program_);
    process->setArguments({path}); // one argument, no shell: the path cannot become a command
    // No pipes: a viewer the opener leaves behind must never write into a closed one.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start();
    // Only the exec is waited for; it succeeds or fails at once.
    if (!process->waitForStarted(startWaitMs)) {
        const QString reason = program_ + QStringLiteral(": ") + process->errorString();
        delete process;
        return reason;
    }
    QElapsedTimer watch;
    watch.start();
    QObject::connect(process, &QProcess::finished, process,
                     [process, watch, watchMs = watchMs_, program = program_,
                      lateFailure = std::move(lateFailure)](int code, QProcess::ExitStatus how) {
                         process->deleteLater();
                         if (watch.elapsed() > watchMs || !lateFailure)
                             return;
                         if (how == QProcess::CrashExit)
                             lateFailure(QFileInfo(program).fileName() +
                                         QStringLiteral(" ended abnormally"));
                         else if (code != 0)
                             lateFailure(ExitReason(program, code));
                     });
    return QString();
}

QString OpenHelpFile(DocumentOpener& opener, const QString& directory, const QString& cultureName,
                     std::function<void(const QString& text)> report)
{
    const QString prefix = QString::fromLatin1(HelpFile::failedToOpen);
    const QString path   = QDir(directory).filePath(ManualFileName(cultureName));
    const QString reason =
        opener.Open(path, [prefix, report = std::move(report)](const QString& r) {
            if (report)
                report(prefix + r);
        });
    if (reason.isEmpty())
        return QString();
    return prefix + reason;
}

} // namespace Kiv::Application
