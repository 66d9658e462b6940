/*
 * Tests how OpenHelpFile picks a manual by culture, joins it to a directory and hands the path to
 * a DocumentOpener. It returns an empty string on success, or a "1017:Failed to open the help
 * file:" text followed by the reason. A fake opener records paths and replies as set. The
 * DesktopOpener is driven with a missing manual, a missing program and small shell scripts. Their
 * exit status is looked at after a watch period and reported through a callback, not the return
 * value.
 */
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

#include "ui/HelpFile.h"

using namespace Kiv::Application;

namespace {

// Records the path instead of starting a viewer.
class FakeOpener : public DocumentOpener
{
  public:
    // The LateFailure callback is ignored, so this opener reports only through its return value,
    // where an empty reply means success.
    QString Open(const QString& path, LateFailure) override
    {
        opened.append(path);
        return reply;
    }
    QStringList opened;
    QString reply;
};

} // namespace

class TestHelpFile : public QObject
{
    Q_OBJECT

  private slots:
    void manualByCulture_data();
    void manualByCulture();
    void cultureNameOfQtLocale();
    void missingManual();
    void openerThatCannotStart();
    void openerFailureIsReportedOnce();
    void openerExitStatus_data();
    void openerExitStatus();
};

void TestHelpFile::manualByCulture_data()
{
    QTest::addColumn<QString>("culture");
    QTest::addColumn<QString>("file");
    // Only the exact "ja-JP" gets the unsuffixed manual; every other culture, bare "ja" and Qt's
    // underscore spelling "ja_JP" included, falls back to the _en manual.
    QTest::newRow("ja-JP") << "ja-JP"
                           << "Velmaris_Manual.pdf";
    QTest::newRow("en-US") << "en-US"
                           << "Velmaris_Manual_en.pdf";
    QTest::newRow("de-DE") << "de-DE"
                           << "Velmaris_Manual_en.pdf";
    QTest::newRow("bare ja") << "ja"
                             << "Velmaris_Manual_en.pdf";
    QTest::newRow("Qt spelling") << "ja_JP"
                                 << "Velmaris_Manual_en.pdf";
}

void TestHelpFile::manualByCulture()
{
    QFETCH(QString, culture);
    QFETCH(QString, file);
    FakeOpener opener;
    // The directory need not exist because the fake opener checks nothing; exactly one path,
    // joined with "/", must be recorded.
    QCOMPARE(OpenHelpFile(opener, "/opt/velmaris", culture, nullptr), QString());
    QCOMPARE(opener.opened, QStringList{"/opt/velmaris/" + file});
}

void TestHelpFile::cultureNameOfQtLocale()
{
    // CultureName gives the hyphenated form that ManualFileName matches, which the raw Qt name
    // "ja_JP" does not.
    QCOMPARE(CultureName(QLocale(QLocale::Japanese, QLocale::Japan)), QString("ja-JP"));
    QCOMPARE(CultureName(QLocale(QLocale::English, QLocale::UnitedStates)), QString("en-US"));
    QCOMPARE(ManualFileName(CultureName(QLocale(QLocale::Japanese, QLocale::Japan))),
             QString("Velmaris_Manual.pdf"));
}

void TestHelpFile::missingManual()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The real opener: the file check fails first, so nothing is started.
    DesktopOpener opener;
    const QString path = dir.path() + "/Velmaris_Manual_en.pdf";
    // The reason follows the prefix's colon directly, and the missing file's full path ends the
    // text.
    QCOMPARE(OpenHelpFile(opener, dir.path(), "en-US", nullptr),
             "1017:Failed to open the help file:No such file or directory: " + path);
}

void TestHelpFile::openerThatCannotStart()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile manual(dir.filePath("Velmaris_Manual.pdf"));
    QVERIFY(manual.open(QIODevice::WriteOnly));
    manual.write("%PDF-1.4\n");
    manual.close();

    DesktopOpener opener(dir.filePath("no-such-opener"));
    const QString text   = OpenHelpFile(opener, dir.path(), "ja-JP", nullptr);
    const QString prefix = "1017:Failed to open the help file:";
    QVERIFY2(text.startsWith(prefix), qPrintable(text));
    // The text must hold more than the program name and ": ", so some real reason from the failed
    // start is reported, and not Qt's generic "Unknown error".
    QVERIFY2(text.size() > prefix.size() + QString("no-such-opener: ").size(), qPrintable(text));
    QVERIFY2(!text.contains("Unknown error"), qPrintable(text));
}

void TestHelpFile::openerFailureIsReportedOnce()
{
    FakeOpener opener;
    opener.reply = "No application is registered for PDF files";
    QCOMPARE(OpenHelpFile(opener, "/opt/velmaris", "en-US", nullptr),
             QString("1017:Failed to open the help file:No application is registered for PDF "
                     "files"));
    // A failing reply is returned once, with no second attempt at opening.
    QCOMPARE(opener.opened.size(), 1);
}

void TestHelpFile::openerExitStatus_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("watchMs");
    QTest::addColumn<QString>("reported");
    const QString prefix = "1017:Failed to open the help file:fake-opener exited with status ";
    // Statuses 3 and 4 get a meaning appended, an undocumented one such as 9 only its number, and
    // 0 reports nothing.
    QTest::newRow("no viewer") << "exit 3" << 5000
                               << prefix + "3: a required tool could not be found";
    QTest::newRow("viewer refuses")
        << "sleep 0.3; exit 4" << 5000 << prefix + "4: the action failed";
    QTest::newRow("undocumented status") << "exit 9" << 5000 << prefix + "9";
    QTest::newRow("viewer started") << "exit 0" << 5000 << QString();
    // The opener ran the viewer in the foreground and the user closed it much later.
    QTest::newRow("after the watch") << "sleep 0.5; exit 4" << 100 << QString();
}

// The desktop opener's exit status is looked at a moment after it started, without waiting
// for it on the calling thread.
void TestHelpFile::openerExitStatus()
{
    QFETCH(QString, script);
    QFETCH(int, watchMs);
    QFETCH(QString, reported);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile manual(dir.filePath("Velmaris_Manual_en.pdf"));
    QVERIFY(manual.open(QIODevice::WriteOnly));
    manual.write("%PDF-1.4\n");
    manual.close();
    QFile opener(dir.filePath("fake-opener"));
    QVERIFY(opener.open(QIODevice::WriteOnly));
    opener.write(("#!/bin/sh\n" + script + "\n").toUtf8());
    opener.close();
    // Owner read and execute bits let the script be started as the opener program.
    QVERIFY(opener.setPermissions(QFile::ReadOwner | QFile::ExeOwner));

    QStringList reports;
    {
        // The opener lives only inside this block, so it outlasts every wait for a report below.
        DesktopOpener desktop(opener.fileName(), watchMs);
        QCOMPARE(OpenHelpFile(desktop, dir.path(), "en-US",
                              [&](const QString& text) { reports << text; }),
                 QString());
        // A failure never comes back synchronously: even "exit 3" has not reached the callback
        // when OpenHelpFile returns.
        QVERIFY(reports.isEmpty());
        if (reported.isEmpty()) {
            // One second outlasts the 100 ms watch row, whose script exits with 4 after 500 ms; a
            // status arriving after the watch must stay unreported.
            QTest::qWait(1000);
            QVERIFY2(reports.isEmpty(), qPrintable(reports.join('\n')));
        } else {
            // QTRY_COMPARE spins the event loop until the report arrives, and exactly one report
            // is allowed.
            QTRY_COMPARE(reports.size(), 1);
            QCOMPARE(reports.front(), reported);
        }
    }
}

QTEST_MAIN(TestHelpFile)
#include "tst_helpfile.moc"
