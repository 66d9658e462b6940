#include <QApplication>

#include "ui/Velmaris.h"

int main(int argc, char* argv[])
{
    // The program takes no command line: only the program name reaches Qt.
    int qtArgc = argc > 0 ? 1 : 0;
    QApplication app(qtArgc, argv);
    Kiv::Application::Velmaris window;
    window.show();
    app.exec();
    return 0;
}
