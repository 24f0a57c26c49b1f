// Mirx6: the program's entry.
#include "MirxVersion.h"

#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QKeySequence>
#include <QLabel>
#include <QMainWindow>
#include <cstdio>

int main(int argc, char** argv)
{
    // --version answers without a display.
    for (int i = 1; i < argc; ++i) {
        // The whole argument list is searched, so the switch works in any position, and the return
        // comes before QApplication, which needs a display, is built.
        if (qstrcmp(argv[i], "--version") == 0 || qstrcmp(argv[i], "-v") == 0) {
            std::printf("Mirx %s\n", MIRX_VERSION_STRING);
            return 0;
        }
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Mirx"));
    QApplication::setApplicationVersion(QStringLiteral(MIRX_VERSION_STRING));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Mirx"));
    // The window owns the label and the action as their parent. It is declared after app, so it is
    // destroyed first, while the application object still exists.
    auto* label = new QLabel(QStringLiteral("Mirx %1").arg(QStringLiteral(MIRX_VERSION_STRING)), &window);
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
    auto* quit = new QAction(QStringLiteral("Quit Mirx"), &window);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    QObject::connect(quit, &QAction::triggered, &app, &QApplication::quit);
    // The action is in no menu; adding it to the window is what makes its shortcut work.
    window.addAction(quit);
    window.resize(640, 360);
    window.show();
    return app.exec();
}
