// mirx_gallery: the control gallery in a window of its own, for eyes. With a file name argument it
// saves one screenshot there instead and quits.
#include "tests/Gallery.h"
#include "ui/controls/UIItemRenderPass.h"

#include <QApplication>
#include <QPixmap>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Gallery gallery;
    gallery.show();
    // The item views draw on the UI-item render loop, which this program has not: render what
    // changed at the loop's default rate.
    QTimer renderLoop;
    QObject::connect(&renderLoop, &QTimer::timeout, [] { UIItemRenderPass::renderAllNow(); });
    renderLoop.start(50);
    if (argc > 1) {
        const QString path = QString::fromLocal8Bit(argv[1]);
        QTimer::singleShot(300, &gallery, [&app, &gallery, path] {
            UIItemRenderPass::renderAllNow();
            const QPixmap shot = gallery.grab();
            const bool saved = !shot.isNull() && shot.save(path, "PNG");
            if (!saved)
                std::fprintf(stderr, "mirx_gallery: could not save %s\n", qPrintable(path));
            app.exit(saved ? 0 : 1);
        });
    }
    return app.exec();
}
