// Another program's window that drags one file as a file manager does: a file URL of the name's
// own bytes. Usage: mirx_peer_drag PATH X Y; prints "ready" once its window shows at (X, Y).
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace {

class Source : public QWidget {
public:
    explicit Source(QByteArray url) : url_(std::move(url)) {}

protected:
    void mousePressEvent(QMouseEvent*) override
    {
        auto* drag = new QDrag(this);
        auto* mime = new QMimeData;
        mime->setUrls({QUrl::fromEncoded(url_)});
        drag->setMimeData(mime);
        drag->exec(Qt::CopyAction);
    }

private:
    QByteArray url_;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: mirx_peer_drag PATH X Y\n");
        return 2;
    }
    QApplication app(argc, argv);
    Source source("file://" + QByteArray(argv[1]).toPercentEncoding("/"));
    source.setWindowTitle(QStringLiteral("Drag Source"));
    source.setGeometry(std::atoi(argv[2]), std::atoi(argv[3]), 120, 80);
    source.show();
    QTimer::singleShot(300, [] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    return app.exec();
}
