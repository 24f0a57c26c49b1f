/*
 * Drives the import controller without its file panel: a layout file goes into a temporary folder,
 * its path goes straight to the parse step, the sheet's widgets are set and import is clicked. The
 * result is then read back from the view by element key. The alert responder and the OSCQuery
 * server pointer outlive a test's locals, so a test that sets one clears it before it returns.
 */
#include "plugins/control-surface/TouchOSCImportWindow.h"

#include "platform/foundation/PLFoundationSeams.h"
#include "plugins/control-surface/models/CSItemsA.h"
#include "plugins/control-surface/models/tests/CSFakeItems.h"
#include "plugins/control-surface/models/tests/CSFakeOwner.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <zip.h>

namespace {
// A .tosc file: qCompress is a zlib stream behind a four-byte length.
QString writeTosc(const QString& folder, const QByteArray& xml)
{
    const QString path = QDir(folder).filePath(QStringLiteral("Set 1.tosc"));
    // The file is flushed and closed when f leaves scope, so the path can be read as soon as the
    // caller has it.
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(qCompress(xml).mid(4));
    return path;
}
// An older-format file: a zip holding the layout document.
QString writeTouchOSC(const QString& folder, const QByteArray& xml)
{
    const QByteArray path = QDir(folder).filePath(QStringLiteral("Two.touchosc")).toUtf8();
    int err = 0;
    zip_t* z = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    // The last argument 0 leaves the bytes with the caller. libzip reads them only in zip_close(),
    // so xml must stay alive until then.
    zip_file_add(z, "index.xml", zip_source_buffer(z, xml.constData(), zip_uint64_t(xml.size()), 0), ZIP_FL_ENC_UTF_8);
    zip_close(z);
    return QString::fromUtf8(path);
}
} // namespace

TEST(TouchOSCImportWindow, EchoWithoutAnOutputWarnsAndKeepsTheSheetThenImportsThePage)
{
    registerCSItemsA();
    RecordingServer server;
    ControlSurfaceView::setOSCQueryServer(&server);
    QStringList alerts;
    // The responder answers in place of a person and records titles in a local list by reference,
    // hence the reset at the end of the test.
    PLFoundationSeams::alertResponder.set([&](const PLAlertRequest& r) {
        alerts << r.title;
        return PLAlertAnswer{};
    });
    auto owner = std::make_shared<CSFakeOwner>(QStringLiteral("CS"));
    auto view = ControlSurfaceView::create();
    view->setControlSurface(owner);
    QWidget host;
    host.show();
    QTemporaryDir dir;
    const QString path = writeTosc(dir.path(), "<lexml><node type=\"GROUP\"><children><node type=\"FADER\"/></children></node></lexml>");

    auto c = TouchOSCImportWindowController::create();
    // Both controllers count into this one variable: 1 after the first import, 2 after the failed
    // parse. A handler that ran twice would show up here.
    int dismissed = 0;
    c->setDismissHandler([&] { ++dismissed; });
    c->setHostWindow(&host);
    c->setTargetCSV(view);
    c->_parseAndPresentSettingsForPath(path);
    ASSERT_NE(c->window(), nullptr);
    // The layout gives its page no name, and the menu shows the file name without its extension.
    EXPECT_EQ(c->pagePopUp()->currentText(), "Set 1");
    c->enableEchoButton()->setChecked(true);
    EXPECT_TRUE(c->echoPopUp()->isEnabled());
    // Whether an OSC output exists depends on the running program, so the warning is checked only
    // while the placeholder is the current entry.
    if (c->echoPopUp()->currentText() == QLatin1String(TouchOSCImportWindowController::kNoOutputsTitle)) {
        c->toscImportClicked();
        EXPECT_EQ(alerts, QStringList{"Warning!"});
        EXPECT_TRUE(c->window()->isVisible());
        EXPECT_EQ(dismissed, 0);
    }
    // With echo off no output is needed, so the same sheet can now finish the import.
    c->enableEchoButton()->setChecked(false);
    c->toscImportClicked();
    EXPECT_EQ(dismissed, 1);
    EXPECT_FALSE(c->window()->isVisible());
    // The node has no name either; its type FADER gives the key "fader".
    EXPECT_NE(view->elementForKey("fader"), nullptr);

    // A file that does not parse: the error alert, and the import ends.
    auto d = TouchOSCImportWindowController::create();
    d->setDismissHandler([&] { ++dismissed; });
    d->setHostWindow(&host);
    d->_parseAndPresentSettingsForPath(QDir(dir.path()).filePath("missing.tosc"));
    EXPECT_EQ(alerts.last(), "TouchOSC Import Error");
    EXPECT_EQ(dismissed, 2);

    // The view is torn down while the server is still set; the pointer is cleared before the local
    // server goes away.
    view->prepareToBeDeleted();
    PLFoundationSeams::alertResponder.reset();
    ControlSurfaceView::setOSCQueryServer(nullptr);
}

TEST(TouchOSCImportWindow, TwoPagesOfOneNameImportTheFirst)
{
    registerCSItemsA();
    RecordingServer server;
    ControlSurfaceView::setOSCQueryServer(&server);
    auto owner = std::make_shared<CSFakeOwner>(QStringLiteral("CS"));
    auto view = ControlSurfaceView::create();
    view->setControlSurface(owner);
    QWidget host;
    host.show();
    QTemporaryDir dir;
    // Names are stored in base64 in this format: "Mix" is written as "TWl4", and the menu must
    // show it decoded.
    const auto page = [](const char* controlName) {
        return "<tabpage name=\"" + QByteArray("Mix").toBase64() + "\"><control name=\"" + QByteArray(controlName).toBase64()
               + "\" type=\"faderv\" x=\"0\" y=\"0\" w=\"20\" h=\"60\"/></tabpage>";
    };
    const QString path = writeTouchOSC(dir.path(), "<?xml version=\"1.0\"?><layout version=\"15\" mode=\"0\">" + page("written1")
                                                       + page("written2") + "</layout>");
    auto c = TouchOSCImportWindowController::create();
    c->setHostWindow(&host);
    c->setTargetCSV(view);
    c->_parseAndPresentSettingsForPath(path);
    ASSERT_NE(c->window(), nullptr);
    EXPECT_EQ(c->pagePopUp()->currentText(), "Mix");
    c->enableEchoButton()->setChecked(false);
    c->toscImportClicked();
    // The pages share the name "Mix" but not their control names, so the key found tells which
    // page was imported.
    EXPECT_NE(view->elementForKey("written1"), nullptr);
    EXPECT_EQ(view->elementForKey("written2"), nullptr);

    view->prepareToBeDeleted();
    ControlSurfaceView::setOSCQueryServer(nullptr);
}
