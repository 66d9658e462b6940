// Turns a Markdown manual into an A4 PDF. Run by the build with QT_QPA_PLATFORM=offscreen:
//   velmaris-manual-pdf INPUT.md OUTPUT.pdf FONT-FAMILY TITLE [DRAWN-IMAGES-DIR]
// Images are found beside the manual, or else in DRAWN-IMAGES-DIR, where the build draws its
// figures.

#include <algorithm>
#include <cstdio>

#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

namespace {

int Fail(const QString& text)
{
    std::fprintf(stderr, "velmaris-manual-pdf: %s\n", qPrintable(text));
    return 1;
}

// Markdown gives an image no size: each is scaled to fit the text width, keeping its
// proportions. A missing image fails the manual, as a missing font does.
QString FitImages(QTextDocument& document, qreal textWidth, const QString& drawnDirectory)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat())
                continue;
            QTextImageFormat format = fragment.charFormat().toImageFormat();
            QImage image = document.resource(QTextDocument::ImageResource, QUrl(format.name()))
                               .value<QImage>();
            if (image.isNull() && !drawnDirectory.isEmpty())
                image = QImage(drawnDirectory + '/' + format.name());
            if (image.isNull())
                return "image '" + format.name() + "' not found";
            // Held under its name: printing lays out a copy of the document, which finds the
            // image there and not through the base URL.
            document.addResource(QTextDocument::ImageResource, QUrl(format.name()), image);
            const qreal width = std::min<qreal>(image.width(), textWidth);
            format.setWidth(width);
            format.setHeight(width * image.height() / image.width());
            QTextCursor cursor(&document);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(format);
        }
    }
    return QString();
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5 && args.size() != 6)
        return Fail("usage: velmaris-manual-pdf INPUT.md OUTPUT.pdf FONT-FAMILY TITLE "
                    "[DRAWN-IMAGES-DIR]");
    const QString& inputPath  = args[1];
    const QString& outputPath = args[2];
    const QString& family     = args[3];
    const QString& title      = args[4];
    const QString drawn       = args.size() == 6 ? args[5] : QString();

    QFile input(inputPath);
    if (!input.open(QIODevice::ReadOnly))
        return Fail(inputPath + ": " + input.errorString());
    const QString markdown = QString::fromUtf8(input.readAll());

    // A missing font would print the Japanese manual as empty boxes; better no PDF at all.
    if (!QFontDatabase::families().contains(family, Qt::CaseInsensitive))
        return Fail("font family '" + family +
                    "' is not installed (Debian: fonts-ipafont-gothic "
                    "for IPAGothic, fonts-dejavu-core for DejaVu Sans)");

    QTextDocument document;
    QFont font(family);
    font.setPointSizeF(10);
    document.setDefaultFont(font);
    document.setDefaultStyleSheet("code, pre { font-family: 'DejaVu Sans Mono', monospace; }");
    // Images are named relative to the manual's own folder.
    document.setBaseUrl(QUrl::fromLocalFile(QFileInfo(inputPath).absolutePath() + '/'));
    document.setMarkdown(markdown);
    document.setMetaInformation(QTextDocument::DocumentTitle, title);
    // Code blocks come from Markdown as lines that must not break, so a long command ran off the
    // page and lost its end. They wrap at the margin instead, in a slightly smaller font; the
    // manuals keep their command lines short, so this is the exception.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        if (!format.nonBreakableLines() && !format.hasProperty(QTextFormat::BlockCodeFence))
            continue;
        format.setNonBreakableLines(false);
        QTextCursor cursor(block);
        cursor.setBlockFormat(format);
        cursor.select(QTextCursor::BlockUnderCursor);
        QTextCharFormat smaller;
        smaller.setFontPointSize(8.5);
        cursor.mergeCharFormat(smaller);
    }
    const QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                             QMarginsF(18, 18, 18, 18), QPageLayout::Millimeter);
    // The document is laid out at 96 units per inch over the printable width, less the 2 cm
    // that print() puts on either side of a document without a page size of its own.
    const qreal textWidth = (layout.paintRect(QPageLayout::Inch).width() - 2 * 2 / 2.54) * 96;
    if (const QString failure = FitImages(document, textWidth, drawn); !failure.isEmpty())
        return Fail(inputPath + ": " + failure);

    // Written beside the target and renamed over it at the end, so a failure leaves no torn PDF.
    QSaveFile output(outputPath);
    if (!output.open(QIODevice::WriteOnly))
        return Fail(outputPath + ": " + output.errorString());
    {
        QPdfWriter writer(&output);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Velmaris"));
        writer.setResolution(300);
        writer.setPageLayout(layout);
        document.print(&writer);
    }
    if (!output.commit())
        return Fail(outputPath + ": " + output.errorString());
    return 0;
}
