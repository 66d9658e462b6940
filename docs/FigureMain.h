// What every program that draws a figure of the manual does around its drawing.
#pragma once

#include <cstdio>
#include <exception>
#include <functional>
#include <vector>

#include <QGuiApplication>
#include <QImage>
#include <QSaveFile>
#include <QString>
#include <QStringList>

namespace Kiv::Figures {

// A picture of a program: the name of its output in the usage line, and how it is drawn.
struct Picture
{
    const char* output;
    std::function<QImage()> draw;
};

// Draws each picture to the path given for it on the command line. A picture is written beside
// its target and renamed over it, so a failure leaves no torn picture; any failure is one line
// on standard error led by the program's name, and status 1.
inline int FigureMain(int argc, char** argv, const char* program,
                      const std::vector<Picture>& pictures)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto fail        = [program](const QString& text) {
        std::fprintf(stderr, "%s: %s\n", program, qPrintable(text));
        return 1;
    };
    if (args.size() != static_cast<qsizetype>(pictures.size()) + 1) {
        QString usage = QString("usage: ") + program;
        for (const Picture& picture : pictures)
            usage += QString(" ") + picture.output;
        return fail(usage);
    }
    try {
        for (qsizetype i = 0; i < static_cast<qsizetype>(pictures.size()); ++i) {
            const QImage image = pictures[static_cast<std::size_t>(i)].draw();
            QSaveFile output(args[i + 1]);
            if (!output.open(QIODevice::WriteOnly) || !image.save(&output, "PNG") ||
                !output.commit())
                return fail(args[i + 1] + ": " + output.errorString());
        }
    } catch (const std::exception& e) {
        return fail(QString::fromStdString(e.what()));
    }
    return 0;
}

} // namespace Kiv::Figures
