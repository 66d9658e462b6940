// Turns a Markdown manual into an A4 PDF. Run by the build with QT_QPA_PLATFORM=offscreen:
//   velmaris-manual-pdf INPUT.md OUTPUT.pdf FONT-FAMILY TITLE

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
#include <QTextImageFormat>
#include <QUrl>

namespace {

int Fail(const QString& text)
{
    std::fprintf(stderr, "velmaris-manual-pdf: %s\n", qPrintable(text));
    return 1;
}

// Widest picture in document units, a little narrower than the text of an A4 page (printing
// adds margins of its own to the page layout's).
constexpr double pictureWidth = 500;

// Loads every picture of the document, names it by its full path and scales it down to the
// text width where it is wider; a missing picture is an error rather than a gap in the PDF.
QString FitPictures(QTextDocument& document)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat())
                continue;
            QTextImageFormat format = fragment.charFormat().toImageFormat();
            const QVariant resource =
                document.resource(QTextDocument::ImageResource, QUrl(format.name()));
            QImage picture = resource.value<QImage>();
            if (picture.isNull())
                picture = QImage::fromData(resource.toByteArray());
            if (picture.isNull())
                return "picture '" + format.name() + "' could not be read";
            // Printing works on a copy of the document that does not know the base folder, so
            // the picture is named by its full path.
            format.setName(document.baseUrl().resolved(QUrl(format.name())).toLocalFile());
            if (picture.width() > pictureWidth) {
                format.setWidth(pictureWidth);
                format.setHeight(pictureWidth * picture.height() / picture.width());
            }
            QTextCursor cursor(&document);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(format);
        }
    }
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return Fail("usage: velmaris-manual-pdf INPUT.md OUTPUT.pdf FONT-FAMILY TITLE");
    const QString& inputPath  = args[1];
    const QString& outputPath = args[2];
    const QString& family     = args[3];
    const QString& title      = args[4];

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
    // Pictures are named relative to the manual's own folder.
    document.setBaseUrl(QUrl::fromLocalFile(QFileInfo(inputPath).absoluteFilePath()));
    document.setMarkdown(markdown);
    const QString failure = FitPictures(document);
    if (!failure.isEmpty())
        return Fail(failure);
    document.setMetaInformation(QTextDocument::DocumentTitle, title);

    // Written beside the target and renamed over it at the end, so a failure leaves no torn PDF.
    QSaveFile output(outputPath);
    if (!output.open(QIODevice::WriteOnly))
        return Fail(outputPath + ": " + output.errorString());
    {
        QPdfWriter writer(&output);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Velmaris"));
        writer.setResolution(300);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(18, 18, 18, 18), QPageLayout::Millimeter));
        document.print(&writer);
    }
    if (!output.commit())
        return Fail(outputPath + ": " + output.errorString());
    return 0;
}
