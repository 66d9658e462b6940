/*
 * Drives the main window's File menu through Qt Test: opening and saving parameter files, the
 * Export submenu, and the files it writes. Each result is checked against what the window itself
 * holds or against the command-line front end. FilesTest reuses WindowFixture's window and its
 * capture of error and notice boxes. It replaces the file dialog with a chooser that records each
 * dialog kind and returns the path the test last set, and it triggers menu actions directly. The
 * anonymous-namespace helpers read back what the exports wrote: a stored ZIP's members, a .npy's
 * doubles, and a tolerant JSON comparison. Each slot gets a fresh window from init, but the
 * temporary folder lives as long as the test object, so one data row's files and pipes are still
 * there for the next.
 */
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "FifoProbe.h"
#include "WindowTestSupport.h"
#include "sim/Parameters.h"
#include "ui/Velmaris.h"

using namespace Kiv::Application;
using namespace Kiv::Application::Testing;

namespace {

// What the panel holds: every input box, every check box and the grid size.
struct Panel
{
    // Values in InputTable order, as PanelNow reads them, so two panels compare position by
    // position.
    std::vector<double> values;
    std::vector<bool> checks;
    // The index in cmbWidthReso, not the pixel count; these tests use index 0 for N = 256.
    int gridIndex                       = 0;
    // Defaulted equality compares all three members, so a change in any box, any check or the grid
    // size makes two snapshots differ.
    bool operator==(const Panel&) const = default;
};

// The check boxes PanelNow records, by object name as the window spells them; a name that is not
// found ends the program through Find.
constexpr const char* checkNames[] = {"chkSolidAngle",
                                      "chkAttenuation",
                                      "chkNumericalIntegraltion",
                                      "chkNumericalIntegForTransducer",
                                      "chkShowSonicBeam",
                                      "chkShowBeamProfile"};

// Returns an empty array when the file cannot be opened, so a missing file compares unequal to any
// non-empty expectation instead of failing here.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A member of a stored ZIP archive, found through its central directory; empty when missing.
QByteArray ZipMember(const QByteArray& zip, const QByteArray& name)
{
    // Reads size bytes at offset at as a little-endian unsigned number, the byte order every ZIP
    // field uses; for example, bytes 0x34 0x12 give 0x1234.
    const auto little = [&](qsizetype at, int size) {
        qsizetype value = 0;
        for (int b = size - 1; b >= 0; --b)
            value = value << 8 | static_cast<unsigned char>(zip[at + b]);
        return value;
    };
    // Takes the end-of-central-directory record to be the last 22 bytes, which holds when the
    // archive has no comment; its field at 16 is the central directory's offset.
    qsizetype entry = little(zip.size() - 22 + 16, 4);
    // The record's field at 10 is the total entry count; each pass reads one central directory
    // header.
    for (qsizetype k = 0; k < little(zip.size() - 22 + 10, 2); ++k) {
        // In a central header the name length is at 28, and the name itself follows the 46-byte
        // fixed part.
        const qsizetype nameLength = little(entry + 28, 2);
        if (zip.mid(entry + 46, nameLength) == name) {
            // The header's field at 42 is the offset of the member's local header.
            const qsizetype local = little(entry + 42, 4);
            // The data start after the local header's 30 fixed bytes, its name and its extra field
            // (lengths at 26 and 28); the size taken is the compressed size at 20, which for a
            // stored member is the data's own length.
            return zip.mid(local + 30 + little(local + 26, 2) + little(local + 28, 2),
                           little(entry + 20, 4));
        }
        // Steps to the next header past the fixed part, the name, the extra field (length at 30)
        // and the comment (length at 32).
        entry += 46 + nameLength + little(entry + 30, 2) + little(entry + 32, 2);
    }
    return {};
}

// The float64 values of a .npy.
std::vector<double> NpyValues(const QByteArray& npy)
{
    // In NPY version 1 the bytes at 8 and 9 give the header length little-endian, and the header
    // starts at 10, so the data start at 10 plus that length.
    const qsizetype data =
        10 + (static_cast<unsigned char>(npy[8]) | static_cast<unsigned char>(npy[9]) << 8);
    // Every byte after the header counts toward float64 values; the integer division drops a
    // trailing partial value.
    std::vector<double> values(static_cast<std::size_t>((npy.size() - data) / 8));
    // The raw bytes become host doubles unchanged; exportTraceData checks that the header says
    // '<f8'.
    std::memcpy(values.data(), npy.constData() + data, values.size() * 8);
    return values;
}

// True only when the file opens and every byte is written; a short write counts as failure.
bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Equal JSON values, numbers to a relative 1e-9: the FFT plans are chosen by timing, so the
// last bits of two runs may differ.
bool SameJson(const QJsonValue& a, const QJsonValue& b, const QString& where, QString& why)
{
    // Numbers are handled before the type check, so two doubles never reach the strict equality at
    // the end.
    if (a.isDouble() && b.isDouble()) {
        const double x = a.toDouble(), y = b.toDouble();
        // The tolerance is 1e-9 of the larger magnitude: 1000 and 1000.0000005 pass, 1000 and
        // 1000.01 do not. The 1e-300 term is an absolute floor, so values that close to each other
        // near zero still match.
        if (std::abs(x - y) <= 1e-9 * std::max(std::abs(x), std::abs(y)) + 1e-300)
            return true;
        // Prints both numbers with 17 significant digits, enough to show a difference in the last
        // bit.
        why = where + QString(": %1 != %2").arg(x, 0, 'g', 17).arg(y, 0, 'g', 17);
        return false;
    }
    // Any other pair of different JSON types fails here, a number against a string included.
    if (a.type() != b.type()) {
        why = where + ": types differ";
        return false;
    }
    if (a.isObject()) {
        const QJsonObject o = a.toObject(), p = b.toObject();
        // QJsonObject lists its keys sorted, so this demands the same set of members whatever
        // their order in the text.
        if (o.keys() != p.keys()) {
            why = where + ": members " + o.keys().join(',') + " != " + p.keys().join(',');
            return false;
        }
        // Recurses with a dotted path, so why names the first differing member, for example
        // document.a[3].b.
        for (const QString& key : o.keys())
            if (!SameJson(o[key], p[key], where + "." + key, why))
                return false;
        return true;
    }
    if (a.isArray()) {
        const QJsonArray o = a.toArray(), p = b.toArray();
        if (o.size() != p.size()) {
            why = where + QString(": %1 != %2 items").arg(o.size()).arg(p.size());
            return false;
        }
        // Items are matched by index; the first difference stops the walk and leaves its path in
        // why.
        for (int i = 0; i < o.size(); ++i)
            if (!SameJson(o[i], p[i], where + QString("[%1]").arg(i), why))
                return false;
        return true;
    }
    // Strings, booleans and nulls must match exactly; why is written only when they differ.
    if (a != b)
        why = where + ": values differ";
    return a == b;
}

} // namespace

// File > Open and Save Parameters, File > Export, and the files they write.
class FilesTest : public QObject, public WindowFixture
{
    Q_OBJECT

    QTemporaryDir dir;
    // An empty answer stands for a cancelled dialog, which fileMenu relies on.
    QString answer; // the file name the next dialog returns
    // Every dialog kind the window asked for, in order; cleared with each new window.
    QList<Velmaris::FileDialog> asked;

    // Waits until the window is active, not just exposed, before installing the chooser; the
    // shortcut key clicks in fileMenu and itemsFollowTheRuns go to this window.
    void OpenFilesWindow()
    {
        asked.clear();
        QVERIFY(OpenWindow(Shown::Active));
        // The chooser ignores its second argument and returns answer, so a test sets the path
        // before it triggers an item.
        window->SetFileChooser([this](Velmaris::FileDialog kind, const QString&) {
            asked << kind;
            return answer;
        });
    }

    QAction* Item(const char* name) const { return Find<QAction>(name); }

    // Sets the answer first, so the dialog the item opens returns path.
    void Trigger(const char* item, const QString& path)
    {
        answer = path;
        Item(item)->trigger();
    }

    // Snapshot of every input spin box InputTable names, the checkNames boxes and the grid index;
    // a control missing from the window ends the program through Find.
    Panel PanelNow() const
    {
        Panel panel;
        for (const InputSpec& spec : InputTable())
            panel.values.push_back(
                Spin(QString::fromUtf8(spec.control.data(), spec.control.size()))->value());
        for (const char* name : checkNames)
            panel.checks.push_back(Find<QCheckBox>(name)->isChecked());
        panel.gridIndex = Find<QComboBox>("cmbWidthReso")->currentIndex();
        return panel;
    }

    // The live parameters hold what the panel shows.
    void VerifyLiveMatchesPanel() const
    {
        // Each input's live value must equal its box's value, so a load that set the panel but not
        // the parameters, or the reverse, fails here.
        for (const InputSpec& spec : InputTable())
            QCOMPARE(window->Live().Get(spec.id),
                     Spin(QString::fromUtf8(spec.control.data(), spec.control.size()))->value());
        // Of the checks, only attenuation is compared with a live flag.
        QCOMPARE(window->Live().Get(Flag::Attenuation),
                 Find<QCheckBox>("chkAttenuation")->isChecked());
        // The live grid size must follow the window's pixel width, which the grid combo sets.
        QCOMPARE(window->Live().N(), window->FullPixelWidth());
    }

    // Clicks a run button and waits until its caption returns to the idle text it had before the
    // click, then requires that the run raised no error box.
    void Run(const char* button)
    {
        const QString idle = Button(button)->text();
        Button(button)->click();
        QTRY_COMPARE_WITH_TIMEOUT(Button(button)->text(), idle, runTimeoutMs);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
    }

    // Gives 256 columns by 20 rows to keep runs short; the export tests' sizes (20 × 256 trace,
    // 256 profile samples) follow from these two settings.
    void SmallGrid()
    {
        Find<QComboBox>("cmbWidthReso")->setCurrentIndex(0); // N = 256
        Spin("numHeightReso")->setValue(20);
    }

  private slots:
    // The folder is made once for the test object and reused by every slot and data row.
    void initTestCase() { QVERIFY(dir.isValid()); }
    void init() { OpenFilesWindow(); }
    void cleanup() { window.reset(); }

    // Open and Save come first in the File menu, with the usual shortcuts; Export follows;
    // Exit stays last.
    void fileMenu()
    {
        const QList<QAction*> items = Find<QMenu>("itmFile")->actions();
        QStringList names;
        // Separators become "-" and other actions their object names; the Export submenu's own
        // action has no name and shows as the empty string.
        for (QAction* item : items)
            names << (item->isSeparator() ? QString("-") : item->objectName());
        QCOMPARE(names,
                 QStringList({"itmOpenParameters", "itmSaveParameters", "-", "", "-", "itmExit"}));
        // That unnamed fourth action is the one that opens itmExport.
        QCOMPARE(items[3]->menu(), Find<QMenu>("itmExport"));
        QStringList exports;
        for (QAction* item : Find<QMenu>("itmExport")->actions())
            exports << item->objectName();
        QCOMPARE(exports,
                 QStringList({"itmExportTraceImage", "itmExportTraceData", "itmExportTraceNpz",
                              "itmExportProfile", "itmExportResults"}));

        answer.clear(); // cancelled dialogs: nothing happens
        // The keys go to the window itself, so they reach the items through their shortcuts, not
        // through the menu.
        QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier);
        QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
        // Exactly one Open and one Save, in that order: each shortcut asks once.
        QCOMPARE(asked, QList<Velmaris::FileDialog>(
                            {Velmaris::FileDialog::Open, Velmaris::FileDialog::Save}));
        QVERIFY(errors.isEmpty());
    }

    // Every input and check box goes to the file and comes back the same in a new window,
    // live parameters included; saving again writes the same bytes.
    void parametersRoundTrip()
    {
        Find<QComboBox>("cmbWidthReso")->setCurrentIndex(0);
        // Each click flips a check from its state in a fresh window, and the values below differ
        // from the defaults seen elsewhere (W 6000, D 2400, Z 2000), so the saved panel is not a
        // fresh one.
        Find<QCheckBox>("chkSolidAngle")->click();
        Find<QCheckBox>("chkAttenuation")->click();
        Find<QCheckBox>("chkNumericalIntegraltion")->click();
        Find<QCheckBox>("chkShowBeamProfile")->click();
        Find<QAction>("itmModelRefined")->trigger();
        const std::vector<std::pair<const char*, double>> values{{"numFullWidth", 8000},
                                                                 {"numHeightReso", 120},
                                                                 {"numD", 3000},
                                                                 {"numSolidAngle", 30.5},
                                                                 {"numF", 50.25},
                                                                 {"numZ1", 2000},
                                                                 {"numZ2", 500},
                                                                 {"numLambda1", 12.5},
                                                                 {"numLambda2", 33.3},
                                                                 {"numAlpha1", 0},
                                                                 {"numAlpha2", 5.5},
                                                                 {"numR1", 1.25},
                                                                 {"numR2", 3.4},
                                                                 {"numZ", 1234.56},
                                                                 {"numBeamRange", -10},
                                                                 {"numUpperThreshold", 150},
                                                                 {"numLowerThreshold", 10.5}};
        for (const auto& [name, value] : values)
            Spin(name)->setValue(value);
        const Panel saved  = PanelNow();
        const QString path = dir.filePath("round-trip.json");
        Trigger("itmSaveParameters", path);
        QVERIFY(errors.isEmpty());
        // Kept so that a second save can be compared with it byte for byte.
        const QByteArray text = ReadAll(path);

        // A new window, so the load starts from defaults rather than from the state just saved.
        OpenFilesWindow();
        // Guards the test: if the saved panel equalled a fresh one, the comparison after loading
        // would prove nothing.
        QVERIFY(PanelNow() != saved);
        Trigger("itmOpenParameters", path);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        QVERIFY(PanelNow() == saved);
        VerifyLiveMatchesPanel();
        // Besides the values, the load must leave these controls shown or hidden as stated, and
        // the refined model chosen both in the menu and in the live parameters.
        QVERIFY(Spin("numSolidAngle")->isVisible());
        QVERIFY(Spin("numAlpha1")->isVisible());
        QVERIFY(!Find<QCheckBox>("chkNumericalIntegForTransducer")->isVisible());
        QVERIFY(Find<QAction>("itmModelRefined")->isChecked());
        QCOMPARE(window->Live().GetModel(), Model::Refined);

        // Same state, same bytes: nothing that varies between saves is written.
        const QString again = dir.filePath("round-trip-again.json");
        Trigger("itmSaveParameters", again);
        QCOMPARE(ReadAll(again), text);

        // A file from before the model choice means the specified model.
        const QString old = dir.filePath("without-model.json");
        // Holds only a version and z, with no model member.
        QFile file(old);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"parameters_version": 1, "z": 100})");
        file.close();
        Trigger("itmOpenParameters", old);
        QVERIFY(errors.isEmpty());
        QVERIFY(Find<QAction>("itmModelSpecified")->isChecked());
        QCOMPARE(window->Live().GetModel(), Model::Specified);
        QCOMPARE(Spin("numZ")->value(), 100.0);
    }

    // A file sets the controls as typing would: pairs arrive in an order that lets valid
    // values through whatever the panel held, and invalid ones meet the coupling rules.
    void loadMeetsCouplingRules_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QList<double>>("expected"); // W, D, Z, TL, TU
        // The unchanged columns show the defaults: W 6000, D 2400, Z 2000, TL 0, TU 200. W 500 is
        // below the present D 2400, so D must be set to 400 before W for both to survive.
        QTest::newRow("W below the present D")
            << QByteArray(R"({"full_width": 500, "diameter": 400})")
            << QList<double>{500, 400, 2000, 0, 200};
        // Here D 8000 is above the present W 6000, so W goes first.
        QTest::newRow("D above the present W")
            << QByteArray(R"({"full_width": 9000, "diameter": 8000})")
            << QList<double>{9000, 8000, 2000, 0, 200};
        // Equal W and D cannot both stand: D keeps 3000 and W becomes 3001.
        QTest::newRow("W not above D") << QByteArray(R"({"full_width": 3000, "diameter": 3000})")
                                       << QList<double>{3001, 3000, 2000, 0, 200};
        // Z1 + Z2 = 1200 here; Z 1150.25 lies within that bottom and is kept with its fraction.
        QTest::newRow("Z below the bottom")
            << QByteArray(R"({"z1": 1000, "z2": 200, "z": 1150.25})")
            << QList<double>{6000, 2400, 1150.25, 0, 200};
        // Z 1500 exceeds Z1 + Z2 = 1200 and is brought down to it.
        QTest::newRow("Z past the bottom") << QByteArray(R"({"z1": 1000, "z2": 200, "z": 1500})")
                                           << QList<double>{6000, 2400, 1200, 0, 200};
        // TL 300 is above the present TU 200, so TU must be set first.
        QTest::newRow("TL above the present TU")
            << QByteArray(R"({"lower_threshold": 300, "upper_threshold": 400})")
            << QList<double>{6000, 2400, 2000, 300, 400};
        // Equal thresholds: TL stays 50 and TU is raised by 0.1 to 50.1.
        QTest::newRow("TL not below TU")
            << QByteArray(R"({"lower_threshold": 50, "upper_threshold": 50})")
            << QList<double>{6000, 2400, 2000, 50, 50.1};
    }

    void loadMeetsCouplingRules()
    {
        QFETCH(QByteArray, file);
        QFETCH(QList<double>, expected);
        const QString path = dir.filePath("coupled.json");
        QVERIFY(WriteAll(path, file));
        Trigger("itmOpenParameters", path);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        // Read in the column order of the expected list: W, D, Z, TL, TU.
        const QList<double> shown{Spin("numFullWidth")->value(), Spin("numD")->value(),
                                  Spin("numZ")->value(), Spin("numLowerThreshold")->value(),
                                  Spin("numUpperThreshold")->value()};
        QCOMPARE(shown, expected);
        VerifyLiveMatchesPanel();
    }

    // Values a file gives that the coupling rules change are named in one information box
    // with the rule each broke; values that pass, or were not given, change nothing to tell.
    void loadSaysWhatTheRulesChanged_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("changes");
        // The window's defaults give Z1 + Z2 = 3300 and D = 2400, which the messages quote.
        QTest::newRow("Z below the bottom of medium 2")
            << QByteArray(R"({"z": 5000})")
            << QStringList{"Z 5000 became 3300: Z must not exceed Z1 + Z2 = 3300."};
        QTest::newRow("W not above D")
            << QByteArray(R"({"full_width": 1000})")
            << QStringList{"W 1000 became 2401: W must be larger than D = 2400."};
        // Several changes share one box, one line each, in the order W, Z, TU.
        QTest::newRow("both, and TU not above TL")
            << QByteArray(R"({"full_width": 2400, "z": 3300.5, "lower_threshold": 50,
                              "upper_threshold": 50})")
            << QStringList{"W 2400 became 2401: W must be larger than D = 2400.",
                           "Z 3300.5 became 3300: Z must not exceed Z1 + Z2 = 3300.",
                           "TU 50 became 50.1: TU must be above TL = 50."};
        // Values the rules accept give no box: W 3000 is above D, and Z 3300 equals the bottom.
        QTest::newRow("valid") << QByteArray(R"({"full_width": 3000, "z": 3300})") << QStringList{};
        // Z1 1000 makes the bottom 1300, below the default Z 2000, but the file gave no z, so
        // nothing is named.
        QTest::newRow("a depth not given") << QByteArray(R"({"z1": 1000})") << QStringList{};
    }

    void loadSaysWhatTheRulesChanged()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, changes);
        const QString path = dir.filePath("coupled.json");
        QVERIFY(WriteAll(path, file));
        Trigger("itmOpenParameters", path);
        QVERIFY(errors.isEmpty());
        // All lines go into a single notice headed with the file's path; with no changes there is
        // no notice at all.
        QCOMPARE(notices, changes.isEmpty()
                              ? QStringList()
                              : QStringList{"The window's rules changed values that " + path +
                                            " gave:\n" + changes.join('\n')});
    }

    // A bad file gives one error box naming the file and the first bad field, and changes
    // nothing: not the panel, not the live parameters.
    void badParameterFile_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("named");
        QTest::newRow("not JSON") << QByteArray(R"({"z1": 1000,)") << "not JSON";
        QTest::newRow("not an object") << QByteArray("[1000, 200]") << "object";
        QTest::newRow("unknown version")
            << QByteArray(R"({"parameters_version": 99, "z1": 1000})") << "parameters_version";
        // Named with quotes so the match is on the field name as the message quotes it, not on the
        // same word elsewhere in the text.
        QTest::newRow("wrong type")
            << QByteArray(R"({"parameters_version": 1, "z1": 1000, "z2": "thin"})") << "\"z2\"";
        QTest::newRow("out of range")
            << QByteArray(R"({"parameters_version": 1, "z1": 1000, "grid": 300})") << "\"grid\"";
        // Both lambdas are bad; only lambda1, met first, must be named.
        QTest::newRow("first bad field")
            << QByteArray(R"({"z1": 1000, "lambda1": 0, "lambda2": -1})") << "\"lambda1\"";
        QTest::newRow("unknown field")
            << QByteArray(R"({"z1": 1000, "depth": 100})") << "\"depth\"";
        QTest::newRow("a layer without its thickness")
            << QByteArray(R"({"z1": 1000, "layers": [{"material": "water", "thickness": 1000},
                                                     {"material": "silicon"}]})")
            << "thickness";
        // An empty file column marks this row: nothing is written, and the path stays
        // missing.json.
        QTest::newRow("no such file") << QByteArray() << "missing.json";
    }

    void badParameterFile()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, named);
        QString path = dir.filePath("missing.json");
        if (!file.isEmpty()) {
            path = dir.filePath("bad.json");
            QVERIFY(WriteAll(path, file));
        }
        // Moves the panel off its defaults, so a failed load that reset the panel would be caught
        // by the comparison below.
        Spin("numZ1")->setValue(2500);
        const Panel before          = PanelNow();
        const Parameters liveBefore = window->Live().Snapshot();
        Trigger("itmOpenParameters", path);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.front().contains(named), qPrintable(errors.front()));
        QVERIFY2(errors.front().contains(QFileInfo(path).fileName()), qPrintable(errors.front()));
        QVERIFY(PanelNow() == before);
        QVERIFY(window->Live().Snapshot().values == liveBefore.values);
        QVERIFY(window->Live().Snapshot().flags == liveBefore.flags);
    }

    // What is no parameter file is refused with its reason, on one line, and never waited on:
    // the pipe's probe would let a waiting open through, and the test would see the probe
    // opened. DIR in a message stands for the test's folder.
    void openRefusesWhatIsNoParameterFile_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");
        // Names in DIR rows are made under the test folder: pipe.json as a FIFO, folder.json as a
        // directory.
        QTest::newRow("pipe") << "DIR/pipe.json"
                              << "Cannot open DIR/pipe.json: not a regular file";
        QTest::newRow("device") << "/dev/zero"
                                << "Cannot open /dev/zero: not a regular file";
        QTest::newRow("directory") << "DIR/folder.json"
                                   << "Cannot open DIR/folder.json: Is a directory";
        // A newline would split the message, so the name is quoted with the newline escaped.
        QTest::newRow("newline in the name")
            << "DIR/missing\nname.json"
            << "Cannot open \"DIR/missing\\nname.json\": No such file or directory";
    }

    void openRefusesWhatIsNoParameterFile()
    {
        QFETCH(QString, path);
        QFETCH(QString, message);
        const QString pipe = dir.filePath("pipe.json");
        // The folder outlives each data row, so the FIFO made for the first row is reused by later
        // ones; mkfifo on an existing name would fail.
        QVERIFY(QFileInfo::exists(pipe) ||
                ::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
        // mkpath also succeeds when the directory already exists.
        QVERIFY(QDir(dir.path()).mkpath("folder.json"));
        // Created before the trigger and stopped after it, so it covers the whole open attempt.
        Kiv::Testing::FifoProbe probe(pipe.toStdString());
        const Panel before = PanelNow();
        // replace edits the fetched copy in place, so path and message both use the real folder.
        Trigger("itmOpenParameters", path.replace("DIR", dir.path()));
        QVERIFY(!probe.Stop());
        // Exactly one error, with its DIR placeholder replaced the same way.
        QCOMPARE(errors, QStringList{message.replace("DIR", dir.path())});
        QVERIFY(PanelNow() == before);
    }

    // Open waits while a run reads the inputs; an export needs a completed run whose data are
    // still there.
    void itemsFollowTheRuns()
    {
        // Lists which of these six items are enabled, in this order and without the itm prefix;
        // the NPZ export is not among them.
        const auto enabled = [this] {
            QStringList on;
            for (const char* name :
                 {"itmOpenParameters", "itmSaveParameters", "itmExportTraceImage",
                  "itmExportTraceData", "itmExportProfile", "itmExportResults"})
                if (Item(name)->isEnabled())
                    on << QString(name).mid(3);
            return on.join(' ');
        };
        QCOMPARE(enabled(), QString("OpenParameters SaveParameters"));
        Find<QComboBox>("cmbWidthReso")->setCurrentIndex(0);
        // 4000 rows make a trace long enough to still be running while the checks below are made.
        Spin("numHeightReso")->setValue(4000);
        Button("btnTraceZ")->click();
        // Once a trace starts, only Save stays enabled.
        QCOMPARE(enabled(), QString("SaveParameters"));
        // Waits for visible progress, so the run has begun when Ctrl+O is pressed.
        QTRY_VERIFY_WITH_TIMEOUT(Find<QProgressBar>("prgProgress")->value() > 0, runTimeoutMs);
        answer = dir.filePath("during-run.json");
        QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier);
        // No dialog was asked for: the shortcut did nothing while Open was disabled.
        QVERIFY(asked.isEmpty());
        // A second click on the running button stops the run.
        Button("btnTraceZ")->click();
        QCOMPARE(enabled(), QString("OpenParameters SaveParameters")); // a stopped run

        Spin("numHeightReso")->setValue(20);
        // A completed Exec Z enables the profile and results exports; the trace exports need a
        // completed trace.
        Run("btnExecZ");
        QCOMPARE(enabled(), QString("OpenParameters SaveParameters ExportProfile ExportResults"));
        Run("btnTraceZ");
        QCOMPARE(enabled(), QString("OpenParameters SaveParameters ExportTraceImage "
                                    "ExportTraceData ExportProfile ExportResults"));
        Spin("numHeightReso")->setValue(30); // a new, empty trace image
        QCOMPARE(enabled(), QString("OpenParameters SaveParameters ExportProfile ExportResults"));
    }

    // The trace image as the beam view draws it, one row per trace row: the surface and the
    // boundary dotted in orange, the rows in grey from TL to TU.
    void exportTraceImage()
    {
        SmallGrid();
        Run("btnTraceZ");
        Find<QCheckBox>("chkShowBeamProfile")->click(); // no curve over the rows
        // The thresholds are set after the run; the export uses the values the panel holds when it
        // is triggered.
        Spin("numUpperThreshold")->setValue(50);
        Spin("numLowerThreshold")->setValue(10);
        const QString path = dir.filePath("trace.png");
        Trigger("itmExportTraceImage", path);
        QVERIFY(errors.isEmpty());
        QImage image(path, "PNG");
        QCOMPARE(image.size(), QSize(256, 20));
        image = image.convertToFormat(QImage::Format_RGB32);

        // Rows 0–4 stand for the transducer; Z1 : Z2 = 3000 : 300 puts the boundary at
        // 5 + round(14 · 3000 / 3300) = 18.
        const QRgb orange = qRgb(255, 165, 0);
        // Every other pixel along both lines is orange, matching a dotted line that starts at x =
        // 0.
        for (int y : {5, 18})
            for (int x = 0; x < 256; x += 2)
                QCOMPARE(image.pixel(x, y), orange);
        const auto beam = window->Results().BeamCopy();
        for (int x = 0; x < 256; ++x) {
            // Row 19 is the last. Its grey scales linearly between TL 10 and TU 50 with
            // truncation: v = 30 gives 255 · 20 / 40 = 127.5, drawn as 127.
            const double v = beam(19, x);
            const int grey = v >= 50 ? 255 : v <= 10 ? 0 : static_cast<int>(255 * (v - 10) / 40);
            QCOMPARE(image.pixel(x, 19), qRgb(grey, grey, grey));
        }
    }

    // float64, H rows × N columns, the trace image's values exactly.
    void exportTraceData()
    {
        SmallGrid();
        Run("btnTraceZ");
        const QString path = dir.filePath("trace.npy");
        Trigger("itmExportTraceData", path);
        QVERIFY(errors.isEmpty());
        const QByteArray npy = ReadAll(path);
        // The NPY magic string and version 1.0.
        QVERIFY(npy.startsWith(QByteArray("\x93NUMPY\x01\x00", 8)));
        // The header length, two bytes little-endian, right after the version.
        const int headerLength =
            static_cast<unsigned char>(npy[8]) | static_cast<unsigned char>(npy[9]) << 8;
        const QByteArray header = npy.mid(10, headerLength);
        QVERIFY2(header.contains("'descr': '<f8'"), header.constData());
        QVERIFY2(header.contains("'fortran_order': False"), header.constData());
        // 20 rows by 256 columns, in C order.
        QVERIFY2(header.contains("'shape': (20, 256)"), header.constData());
        const auto beam = window->Results().BeamCopy();
        // Nothing follows the header but the 20 × 256 doubles.
        QCOMPARE(npy.size() - 10 - headerLength, qsizetype(20 * 256 * sizeof(double)));
        // The bytes must equal the beam's memory, so no value is rounded or converted on the way.
        QVERIFY(std::memcmp(npy.constData() + 10 + headerLength, beam.Data(),
                            20 * 256 * sizeof(double)) == 0);
    }

    // A header line, then per sample its lateral position and its value with '.' as the
    // separator, reading back exactly: x = (i − (N − 1)/2)·W/N.
    void exportProfile()
    {
        SmallGrid();
        Run("btnExecZ");
        const QString path = dir.filePath("profile.csv");
        Trigger("itmExportProfile", path);
        QVERIFY(errors.isEmpty());
        const QList<QByteArray> lines = ReadAll(path).split('\n');
        QCOMPARE(lines.size(), 256 + 2); // the header, the values, the empty rest after the last
        QCOMPARE(lines.front(), QByteArray("x_um,profile"));
        const std::vector<double> profile = window->Results().ProfileCopy();
        for (int i = 0; i < 256; ++i) {
            const QList<QByteArray> fields = lines[i + 1].split(',');
            QCOMPARE(fields.size(), 2);
            bool ok = false;
            // W is 6000 by default, so sample 0 sits at −127.5 · 6000 / 256 = −2988.28125 µm, and
            // the samples are centred on zero.
            QCOMPARE(fields[0].toDouble(&ok), (i - 127.5) * 6000.0 / 256);
            QVERIFY(ok);
            // The text must read back to the window's own profile value.
            QCOMPARE(fields[1].toDouble(&ok), profile[i]);
            QVERIFY(ok);
        }
    }

    // The trace with its axes as a NumPy archive: x of every column, the depth of every row
    // as the run stepped it, and the amplitude exactly as the .npy holds it.
    void exportTraceNpz()
    {
        SmallGrid();
        Run("btnTraceZ");
        // The plain .npy is exported first, so the archive's amplitude member can be compared with
        // it byte for byte.
        Trigger("itmExportTraceData", dir.filePath("trace.npy"));
        Trigger("itmExportTraceNpz", dir.filePath("trace.npz"));
        QVERIFY(errors.isEmpty());
        const QByteArray zip = ReadAll(dir.filePath("trace.npz"));
        QCOMPARE(ZipMember(zip, "amplitude.npy"), ReadAll(dir.filePath("trace.npy")));
        const std::vector<double> x = NpyValues(ZipMember(zip, "x.npy"));
        QCOMPARE(int(x.size()), 256);
        // The first and last columns sit at ±2988.28125 µm, as in the profile export.
        QCOMPARE(x.front(), -127.5 * 6000.0 / 256);
        QCOMPARE(x.back(), 127.5 * 6000.0 / 256);
        const std::vector<double> z = NpyValues(ZipMember(zip, "z.npy"));
        const auto& rows            = window->Rows().Rows();
        // One depth per trace row, taken from the run's own rows rather than from a recomputed
        // spacing.
        QCOMPARE(z.size(), rows.size());
        for (std::size_t r = 0; r < rows.size(); ++r)
            QCOMPARE(z[r], rows[r].zUm);
    }

    // The document the front end prints for the window's saved parameters, down to each trace
    // row; only the writing program differs. Through a specimen too: its layers, the part shown
    // and both parts' centre lines.
    void exportResultsAsFrontEnd_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("specimen");
        QTest::newRow("Exec Z") << "btnExecZ"
                                << "exec-z" << false;
        QTest::newRow("Trace Z") << "btnTraceZ"
                                 << "trace-z" << false;
        QTest::newRow("Exec Z in aluminium") << "btnExecZ"
                                             << "exec-z" << true;
        QTest::newRow("Trace Z into aluminium") << "btnTraceZ"
                                                << "trace-z" << true;
    }

    void exportResultsAsFrontEnd()
    {
        QFETCH(QString, button);
        QFETCH(QString, command);
        QFETCH(bool, specimen);
        // The specimen rows first load a stack file: refined model, longitudinal wave, 1200 µm of
        // fluid over 300 µm of aluminium.
        if (specimen) {
            const QString stack = dir.filePath("stack.json");
            QVERIFY(WriteAll(stack, R"({"model": "refined", "wave": "longitudinal", "layers": [
                {"kind": "fluid", "thickness": 1200, "speed": 1500, "density": 1000},
                {"material": "aluminium", "thickness": 300}]})"));
            Trigger("itmOpenParameters", stack);
            QVERIFY(errors.isEmpty());
        }
        // Set after any load, so the run uses this grid.
        SmallGrid();
        Spin("numZ")->setValue(1234.5);
        const QString parameters = dir.filePath("front-end.json");
        // Saved before the run, so the front end reads the same inputs the window runs with.
        Trigger("itmSaveParameters", parameters);
        Run(qPrintable(button));
        const QString path = dir.filePath("results.json");
        Trigger("itmExportResults", path);
        QVERIFY(errors.isEmpty());

        // The front end reads the window's own parameter file.
        const QStringList arguments{command, "--params", parameters, "--quiet"};
        QProcess frontEnd;
        // VELMARIS_SIM_PATH names the front-end program; its standard output is the expected
        // document.
        frontEnd.start(VELMARIS_SIM_PATH, arguments);
        QVERIFY(frontEnd.waitForFinished(runTimeoutMs));
        QCOMPARE(frontEnd.exitCode(), 0);
        QJsonObject expected = QJsonDocument::fromJson(frontEnd.readAllStandardOutput()).object();
        QJsonObject exported = QJsonDocument::fromJson(ReadAll(path)).object();
        QCOMPARE(exported.value("program").toString(), QString("velmaris"));
        QVERIFY(!expected.isEmpty());
        // Only the writing program may differ, so that member is dropped from both documents once
        // the window's value has been checked.
        expected.remove("program");
        exported.remove("program");
        QString why;
        QVERIFY2(SameJson(exported, expected, "document", why), qPrintable(why));
        if (command == "trace-z")
            QCOMPARE(exported.value("rows").toArray().size(), 20);
        QCOMPARE(exported.contains("layers"), specimen);
        // The longitudinal profile has 256 samples with a specimen; without one the member is
        // absent, and toArray of a missing value is empty.
        QCOMPARE(exported.value("profile_longitudinal").toArray().size(), specimen ? 256 : 0);
    }

    // An export to a pipe never holds the window up: a pipe nothing reads is refused at once,
    // one whose reader does not read (a pipe of one page here, which the document overfills)
    // is given up after a second. A rescuer that reads the pipe after three seconds would let a
    // waiting window go on, and says whether it had to.
    void exportToAPipeNeverWaits_data()
    {
        QTest::addColumn<bool>("readerOpen");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no reader") << false << "nothing reads from the pipe";
        QTest::newRow("a reader that does not read")
            << true << "its reader did not take it all within 1 s";
    }

    void exportToAPipeNeverWaits()
    {
        QFETCH(bool, readerOpen);
        QFETCH(QString, reason);
        SmallGrid();
        Run("btnExecZ");
        const QString pipe = dir.filePath("export.fifo");
        // The folder outlives each row, so an earlier row's FIFO is removed first; mkfifo fails on
        // an existing name.
        QFile::remove(pipe);
        QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
        // Opening for reading with O_NONBLOCK returns at once even with no writer; this reader
        // never reads.
        const int reader =
            readerOpen ? ::open(QFile::encodeName(pipe).constData(), O_RDONLY | O_NONBLOCK) : -1;
        // On Linux, F_SETPIPE_SZ shrinks the pipe to 4096 bytes and returns the size it set.
        QVERIFY(!readerOpen || ::fcntl(reader, F_SETPIPE_SZ, 4096) == 4096);
        std::atomic<bool> done{false};
        std::atomic<long> rescued{0};
        // The rescuer sleeps up to 3 s in 10 ms steps, ending early once the export has returned.
        std::thread rescuer([&] {
            for (int i = 0; i < 300 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // A read-only nonblocking open never waits for a writer.
            const int fd = ::open(QFile::encodeName(pipe).constData(), O_RDONLY | O_NONBLOCK);
            char buffer[4096];
            // read returns 0 once no writer holds the pipe, and a negative value while the pipe is
            // open but empty; the loop then retries after 5 ms.
            for (ssize_t n; !done && (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
                if (n < 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                // Counts only bytes actually read, so a failed read adds nothing.
                rescued += std::max<ssize_t>(n, 0);
            }
            ::close(fd);
        });
        Trigger("itmExportResults", pipe);
        // Set once Trigger returns, which ends the rescuer's waiting and reading.
        done = true;
        rescuer.join();
        if (reader >= 0)
            ::close(reader);
        // Nothing was rescued: the export gave up before the rescuer began reading, well under 3
        // s.
        QCOMPARE(rescued.load(), 0L);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.front().endsWith(reason), qPrintable(errors.front()));
    }

    // A file that cannot be written gives one error box with the reason; a file already
    // there stays as it was.
    void exportFailure_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("full");
        QTest::addColumn<QString>("reason");
        // Writes to /dev/full fail with ENOSPC.
        QTest::newRow("disk full, in place") << "/dev/full" << false << "No space left on device";
        // A file-size limit fails the write as a full disk would, also for root.
        QTest::newRow("file over the size limit") << "full/old.json" << true << "too large";
        // The reason only has to appear in the message, case ignored; the missing folder's name
        // serves.
        QTest::newRow("no such directory") << "missing/results.json" << false << "missing";
        // An empty reason matches any message, so this row checks only that both attempts fail.
        QTest::newRow("a directory") << "." << false << "";
    }

    void exportFailure()
    {
        QFETCH(QString, target);
        QFETCH(bool, full);
        QFETCH(QString, reason);
        SmallGrid();
        Run("btnExecZ");
        // Relative targets go under the test folder; absolute ones are used as given.
        const QString path = target.startsWith('/') ? target : dir.filePath(target);
        const QByteArray old("{\"old\": true}\n");
        // Puts an old file in place for the size-limit row, to show that a failed write leaves it
        // intact.
        if (full)
            QVERIFY(QDir(dir.path()).mkpath("full") && WriteAll(path, old));

        rlimit saved{};
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &saved) == 0);
        // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of ending the
        // process.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (full) {
            rlimit small   = saved;
            // 64 bytes: more than the old file's 14 bytes, but less than either document written
            // below.
            small.rlim_cur = 64;
            QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
        }
        // Both an export and a parameter save go to the same target, so each must fail on its own.
        Trigger("itmExportResults", path);
        Trigger("itmSaveParameters", path);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        // Handler and limit are both restored ahead of any check, so a failing check cannot leave
        // the process limited.
        std::signal(SIGXFSZ, oldHandler);

        // One error box per attempt.
        QCOMPARE(errors.size(), 2);
        for (const QString& error : errors)
            QVERIFY2(error.contains(reason, Qt::CaseInsensitive), qPrintable(error));
        if (full) {
            QCOMPARE(ReadAll(path), old);
            // Only old.json is left in its folder, hidden files included, so no partial or
            // temporary file remains beside it.
            QCOMPARE(QFileInfo(path).dir().entryList(QDir::Files | QDir::Hidden),
                     QStringList{"old.json"});
        }
    }
};

// Builds the application object and runs each private slot, with init and cleanup around each one
// and once per data row of the _data slots.
QTEST_MAIN(FilesTest)
#include "tst_files.moc"
