/*
 * Runs a real server and a real WebSocket client in one process and sends one notice of each kind:
 * added, changed, renamed, removed. The client's handler reduces each JSON message to a line of
 * text, and the collected lines are compared with the expected list, so both content and order are
 * checked.
 */
#include "control/input/DIZAZQueryServingServer.h"

#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QUrl>
#include <QWebSocket>

// A control surface's path notices reach the clients connected to the serving server.
TEST(DIZAZQueryServingServer, PathNoticesReachConnectedClients)
{
    DIZAZQueryServingServer server(QStringLiteral("notices"), 47310);
    server.start();
    ASSERT_TRUE(server.isRunning());
    QWebSocket client;
    QStringList got;
    QObject::connect(&client, &QWebSocket::textMessageReceived, [&](const QString& text) {
        const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
        const QJsonValue data = o.value(QStringLiteral("DATA"));
        // DATA is a plain path for three of the commands but an object with OLD and NEW for a
        // rename, which gives "PATH_RENAMED old new".
        got << o.value(QStringLiteral("COMMAND")).toString() + QLatin1Char(' ')
                   + (data.isObject() ? data.toObject().value(QStringLiteral("OLD")).toString() + QLatin1Char(' ')
                                            + data.toObject().value(QStringLiteral("NEW")).toString()
                                      : data.toString());
    });
    // The port is asked from the server because a later one than 47310 is bound when that is in
    // use.
    client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(server.webServerPort())));
    ASSERT_TRUE(PLWaitFor([&] { return client.state() == QAbstractSocket::ConnectedState; }));
    // The server counts the client once its handshake is done.
    PLWaitFor([] { return false; }, std::chrono::milliseconds(200));

    server.sendPathAddedToClients(QStringLiteral("/OSCQUERY/CS"));
    server.sendPathChangedToClients(QStringLiteral("/OSCQUERY/CS"));
    server.sendPathRenamedToClients(QStringLiteral("/OSCQUERY/CS"), QStringLiteral("/OSCQUERY/B"));
    server.sendPathRemovedToClients(QStringLiteral("/OSCQUERY/B"));
    // Stops the test on a timeout and prints the notices that did arrive.
    ASSERT_TRUE(PLWaitFor([&] { return got.size() >= 4; })) << qPrintable(got.join(QStringLiteral(" | ")));
    EXPECT_EQ(got, QStringList({"PATH_ADDED /OSCQUERY/CS", "PATH_CHANGED /OSCQUERY/CS", "PATH_RENAMED /OSCQUERY/CS /OSCQUERY/B",
                                "PATH_REMOVED /OSCQUERY/B"}));
    client.close();
    server.stop();
}
