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
    QString Open(const QString& path) override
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
};

void TestHelpFile::manualByCulture_data()
{
    QTest::addColumn<QString>("culture");
    QTest::addColumn<QString>("file");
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
    QCOMPARE(OpenHelpFile(opener, "/opt/velmaris", culture), QString());
    QCOMPARE(opener.opened, QStringList{"/opt/velmaris/" + file});
}

void TestHelpFile::cultureNameOfQtLocale()
{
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
    QCOMPARE(OpenHelpFile(opener, dir.path(), "en-US"),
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
    const QString text   = OpenHelpFile(opener, dir.path(), "ja-JP");
    const QString prefix = "1017:Failed to open the help file:";
    QVERIFY2(text.startsWith(prefix), qPrintable(text));
    QVERIFY2(text.size() > prefix.size() + QString("no-such-opener: ").size(), qPrintable(text));
    QVERIFY2(!text.contains("Unknown error"), qPrintable(text));
}

void TestHelpFile::openerFailureIsReportedOnce()
{
    FakeOpener opener;
    opener.reply = "No application is registered for PDF files";
    QCOMPARE(OpenHelpFile(opener, "/opt/velmaris", "en-US"),
             QString("1017:Failed to open the help file:No application is registered for PDF "
                     "files"));
    QCOMPARE(opener.opened.size(), 1);
}

QTEST_MAIN(TestHelpFile)
#include "tst_helpfile.moc"
