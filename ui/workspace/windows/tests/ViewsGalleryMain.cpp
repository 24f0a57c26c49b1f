// mirx_views_gallery: the themed-views gallery in a window of its own (see ViewsGallery.h).
#include "tests/ViewsGallery.h"

#include "app/services/TheApplication.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCNodeDelegateProtocol.h"
#include "platform/osc/OSCValue.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// Prints every message the key router sends to the keys the tests press.
class KeyLog : public OSCNodeDelegateProtocol {
public:
    // One log serves several keys, and the node's full name tells them apart. A missing message or
    // a message without a value prints 0, like a key up.
    void node(const std::shared_ptr<OSCNode>& node, const std::shared_ptr<OSCMessage>& msg) override
    {
        const auto value = msg ? msg->valueAtIndex(0) : nullptr;
        ViewsGallery::print(QStringLiteral("key %1 %2").arg(node->fullName()).arg(value && value->boolValue() ? 1 : 0));
    }
};

} // namespace

// The sections are added before the window is shown, so their start-up events come out ahead of
// any geometry. The gallery is a local declared after the application object and is therefore
// destroyed before it.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ViewsGallery gallery;
    addTableViews(gallery);
    addCellViews(gallery);
    addTextFields(gallery);
    addEditorViews(gallery);
    addWorkspaceViews(gallery);
    gallery.move(0, 0);
    gallery.show();

    auto keyLog = std::make_shared<KeyLog>();
    const auto& space = OSCAddressSpace::mainAddressSpace();
    for (const char* key : {"Up", "Down", "Left", "Right", "Return", "Enter", "Delete", "Escape", "Tab", "a", "x"}) {
        if (const auto node = space ? space->findNodeForAddress(QStringLiteral("/Key/%1").arg(QLatin1String(key)), true) : nullptr)
            node->addDelegate(keyLog);
    }

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // Zero is the end of input and a negative count an error. A closed stdin stays readable,
        // so the notifier would fire without pause if left enabled. The window itself stays open.
        if (n <= 0) {
            input.setEnabled(false);
            return;
        }
        // One read can bring several commands: "geom\nquit\n" gives two lines, and the empty piece
        // after the last newline is dropped.
        for (const QString& line : QString::fromLatin1(buffer, int(n)).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (line == QLatin1String("geom"))
                gallery.printGeometry();
            else if (line == QLatin1String("learn 1") || line == QLatin1String("learn 0"))
                TheApplication::setHardwareLearnFlag(line.endsWith(QLatin1Char('1')));
            else if (line == QLatin1String("quit"))
                app.quit();
        }
    });
    // Later than the 300 ms timer of the tables section, so that the layout and knob lines are out
    // before "ready".
    QTimer::singleShot(500, &gallery, [&gallery] {
        gallery.printGeometry();
        ViewsGallery::print(QStringLiteral("ready"));
    });
    return app.exec();
}
