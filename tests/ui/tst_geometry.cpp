/*
 * Qt Test cases that pin the sonic field's layout, click-to-depth mapping and drawing to
 * hand-worked numbers for a 371 by 249 start view. Each test takes StartInputs, changes a field or
 * two, then checks the geometry from LayoutSonicField, the depth from DepthOfClick, or the pixels
 * DrawSonicField paints into an image from Render. ColumnsOf matches colours exactly, so a blended
 * pixel would not be counted.
 */
#include <QImage>
#include <QPainter>
#include <QtTest>

#include "ui/SonicFieldGeometry.h"

using namespace Kiv::Application;

namespace {

// Exact RGB values the pixel tests compare against; they must equal the colours the drawing uses.
const QColor black(0, 0, 0);
const QColor lime(0, 255, 0);
const QColor orange(255, 165, 0);
const QColor yellow(255, 255, 0);
const QColor aliceBlue(240, 248, 255);

// The start size of the view with the start values of the controls.
SonicFieldInputs StartInputs()
{
    SonicFieldInputs in;
    in.width       = 371;
    in.height      = 249;
    // Lengths are in µm; z1Um is the depth of the boundary and z1Um + z2Um the full depth mapped
    // onto the view, as the layout test shows.
    in.dUm         = 2400;
    in.fullWidthUm = 6000;
    in.z1Um        = 3000;
    in.z2Um        = 300;
    in.zUm         = 2000;
    in.lambda1Um   = 15;
    in.lambda2Um   = 40;
    return in;
}

QImage Render(const SonicFieldInputs& in)
{
    QImage image(in.width, in.height, QImage::Format_RGB32);
    image.fill(Qt::magenta); // anything left undrawn shows
    QPainter painter(&image);
    DrawSonicField(painter, in);
    return image;
}

// Returns the matching columns of row y in increasing x, so a test can compare them with a list
// built in order, such as the aperture bar.
QList<int> ColumnsOf(const QImage& image, int y, const QColor& colour)
{
    QList<int> columns;
    for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, y) == colour)
            columns.append(x);
    return columns;
}

} // namespace

// A slot named X_data supplies the rows that slot X reads with QFETCH and QTEST.
class TestGeometry : public QObject
{
    Q_OBJECT

  private slots:
    void layoutAtStartSize();
    void criticalAngle_data();
    void criticalAngle();
    void click_data();
    void click();
    void clickedRowIsWhereTheDepthLineLands();
    void renderedPixels();
    void renderedWithoutCriticalAngle();
    void renderedWithoutCone();
    void apertureFarWiderThanTheView();
};

void TestGeometry::layoutAtStartSize()
{
    const auto g = LayoutSonicField(StartInputs());
    QCOMPARE(g.tw, 148); // ⌊890400 / 6000⌋
    QCOMPARE(g.tx, 112); // round(185.5 − 74)
    QCOMPARE(g.yb, 226); // round(243 · 3000 / 3300) + 5
    QCOMPARE(g.yz, 152); // round(243 · 2000 / 3300) + 5

    // A depth equal to the boundary puts the depth line on the boundary row, and the full depth of
    // both media puts it on the last row.
    auto in = StartInputs();
    in.zUm  = in.z1Um;
    QCOMPARE(LayoutSonicField(in).yz, 226);
    in.zUm = in.z1Um + in.z2Um;
    QCOMPARE(LayoutSonicField(in).yz, in.height - 1);
}

void TestGeometry::criticalAngle_data()
{
    QTest::addColumn<double>("lambda1");
    QTest::addColumn<double>("lambda2");
    QTest::addColumn<bool>("fullWidth");
    QTest::addColumn<qint64>("aw");
    QTest::addColumn<qint64>("ax");
    // ρ = 0.375: r = 3000·tan(asin ρ) ≈ 1213.56, 371·(2400 + 2r) ≈ 1790861 → 298.48.
    QTest::newRow("start values") << 15.0 << 40.0 << false << qint64(298) << qint64(37);
    // When lambda1 is not below lambda2 there is no critical angle, so the aperture covers the
    // whole width from column 0.
    QTest::newRow("equal wavelengths") << 40.0 << 40.0 << true << qint64(371) << qint64(0);
    QTest::newRow("slower medium 2") << 50.0 << 40.0 << true << qint64(371) << qint64(0);
    // Equal on the spin boxes' two decimals, though their float64 ratio is just below 1.
    QTest::newRow("ratio from the decimals")
        << 0.3 << 0.30000000000000004 << true << qint64(371) << qint64(0);
}

void TestGeometry::criticalAngle()
{
    QFETCH(double, lambda1);
    QFETCH(double, lambda2);
    auto in      = StartInputs();
    in.lambda1Um = lambda1;
    in.lambda2Um = lambda2;
    const auto g = LayoutSonicField(in);
    QTEST(g.fullWidthAperture, "fullWidth");
    QTEST(qint64(g.aw), "aw");
    QTEST(qint64(g.ax), "ax");
}

void TestGeometry::click_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<double>("depth");
    QTest::newRow("surface row") << 5 << 0.0;
    QTest::newRow("transducer") << 2 << 0.0;
    QTest::newRow("top edge") << 0 << 0.0;
    QTest::newRow("last row") << 248 << 3300.0;
    QTest::newRow("below the view") << 300 << 3300.0;
    QTest::newRow("boundary row") << 226 << 3001.0;       // 3300 · 221 / 243 = 3001.2
    QTest::newRow("depth line of 2000") << 152 << 1996.0; // 3300 · 147 / 243 = 1996.3
}

void TestGeometry::click()
{
    QFETCH(int, row);
    // Rows at or above the surface row 5 give 0, rows past the last give the full 3300; between
    // them the depth is 3300·(row − 5)/243 in whole µm, where 243 = 249 − 1 − 5.
    QTEST(DepthOfClick(row, 249, 3000, 300), "depth");
}

void TestGeometry::clickedRowIsWhereTheDepthLineLands()
{
    // For small to large heights, every row from the surface down is turned into a depth and back,
    // so the layout must land the depth line on the clicked row.
    for (int h : {7, 60, 249, 1000}) {
        auto in   = StartInputs();
        in.height = h;
        for (int y = 5; y < h; ++y) {
            in.zUm = DepthOfClick(y, h, in.z1Um, in.z2Um);
            QVERIFY2(in.zUm == std::round(in.zUm), "whole µm");
            QCOMPARE(LayoutSonicField(in).yz, y);
        }
    }
}

void TestGeometry::renderedPixels()
{
    const auto in      = StartInputs();
    const QImage image = Render(in);

    // Transducer bar: columns 112 … 259 of rows 0 … 4.
    for (int y = 0; y < 5; ++y) {
        // Black just outside columns 112 and 259 shows the bar is exactly tw = 148 wide from tx =
        // 112.
        QCOMPARE(image.pixelColor(111, y), black);
        QCOMPARE(image.pixelColor(112, y), lime);
        QCOMPARE(image.pixelColor(259, y), lime);
        QCOMPARE(image.pixelColor(260, y), black);
    }
    // Surface and boundary lines dotted one on, one off; the boundary shows outside the
    // aperture bar (columns 37 … 334), which covers rows 225 … 227.
    for (int x = 0; x < 100; ++x)
        QCOMPARE(image.pixelColor(x, 5), x % 2 == 0 ? orange : black);
    for (int x = 0; x < 37; ++x)
        QCOMPARE(image.pixelColor(x, 226), x % 2 == 0 ? orange : black);
    // Each bar row must be aliceBlue on exactly columns 37 to 334, a width of 298 from ax = 37.
    for (int y = 225; y <= 227; ++y) {
        QList<int> bar;
        for (int x = 37; x < 335; ++x)
            bar.append(x);
        QCOMPARE(ColumnsOf(image, y, aliceBlue), bar);
    }
    // Depth line solid yellow except where the cone lines cross it.
    QVERIFY(ColumnsOf(image, 152, yellow).size() >= 369);
    QVERIFY(ColumnsOf(image, 151, yellow).isEmpty());

    // Cone: dotted, from (112, 5) to (37, 226) and from (260, 5) to (335, 226).
    int coneRows = 0;
    // Between the surface and the bar, each row holds at most two cone pixels, each within one
    // column of a straight line from a bar edge to an aperture edge; 221 is the row span 226 − 5.
    for (int y = 6; y < 225; ++y) {
        const auto cone = ColumnsOf(image, y, aliceBlue);
        QVERIFY(cone.size() <= 2);
        for (int x : cone) {
            const double left  = 112 + (37 - 112) * (y - 5) / 221.0;
            const double right = 260 + (335 - 260) * (y - 5) / 221.0;
            QVERIFY2(std::abs(x - left) <= 1 || std::abs(x - right) <= 1,
                     qPrintable(QString::number(y)));
        }
        coneRows += cone.isEmpty() ? 0 : 1;
    }
    // Dotting leaves some rows empty, but more than 80 of these 219 rows must show the cone.
    QVERIFY(coneRows > 80);
    QVERIFY(ColumnsOf(image, 200, QColor(Qt::magenta)).isEmpty());
}

void TestGeometry::renderedWithoutCriticalAngle()
{
    auto in            = StartInputs();
    in.lambda1Um       = 40;
    const QImage image = Render(in);
    // With equal wavelengths the only aliceBlue is the full-width bar on rows 225 to 227, with no
    // cone lines.
    for (int y = 0; y < in.height; ++y) {
        const auto blue = ColumnsOf(image, y, aliceBlue).size();
        QCOMPARE(blue, qsizetype(y >= 225 && y <= 227 ? in.width : 0));
    }
}

// Without the cone (the refined model) neither the aperture bar nor the cone lines are drawn:
// the boundary shows as its dotted line over the whole width, and the rest is as before.
void TestGeometry::renderedWithoutCone()
{
    auto in            = StartInputs();
    in.criticalCone    = false;
    const QImage image = Render(in);
    for (int y = 0; y < in.height; ++y)
        QVERIFY2(ColumnsOf(image, y, aliceBlue).isEmpty(), qPrintable(QString::number(y)));
    for (int x = 0; x < in.width; ++x)
        QCOMPARE(image.pixelColor(x, 226), x % 2 == 0 ? orange : black);
    // The depth line is uncrossed and fully yellow, and the transducer still covers 148 columns.
    QCOMPARE(ColumnsOf(image, 152, yellow).size(), qsizetype(in.width));
    QCOMPARE(ColumnsOf(image, 0, lime).size(), qsizetype(148));
    QVERIFY(ColumnsOf(image, 200, QColor(Qt::magenta)).isEmpty());
}

void TestGeometry::apertureFarWiderThanTheView()
{
    // ρ = 1 − 1e-8: the aperture is some 10^5 views wide, past the 32-bit product.
    auto in      = StartInputs();
    in.lambda1Um = 999999.99;
    in.lambda2Um = 1000000;
    const auto g = LayoutSonicField(in);
    QVERIFY(!g.fullWidthAperture);
    // Checks the width was computed without wrapping and the aperture starts far left of the view.
    QVERIFY(g.aw > 1000000);
    QVERIFY(g.ax < 0);
    const QImage image = Render(in);
    QCOMPARE(ColumnsOf(image, 226, aliceBlue).size(), qsizetype(in.width));
    // The cone lines leave the view flat along the surface row.
    QVERIFY(!ColumnsOf(image, 5, aliceBlue).isEmpty());
    // Between the surface and the bar no cone pixel shows, since the lines leave the view at once.
    for (int y = 6; y < 225; ++y)
        QVERIFY(ColumnsOf(image, y, aliceBlue).isEmpty());
}

// Generates main, which runs every private slot; the moc include supplies the meta-object code for
// this Q_OBJECT class.
QTEST_MAIN(TestGeometry)
#include "tst_geometry.moc"
