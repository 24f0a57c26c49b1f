/*
 * Tests the version check from its address building up to whole runs against a local HTTPS server.
 * The two address tests call static functions and need no server. The fixture tests choose the
 * server's reply through mode_, call run(), and compare the outcome, the recorded calls and the
 * request targets with the expected ones. run() finds the server through the versionServiceHost
 * setting, which SetUp writes once the listening port is known.
 */
#include "shell/VersionCheck.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A loopback HTTPS server with a certificate for 127.0.0.1 made here, trusted through the default
// TLS configuration (verification stays on). It answers each request by its reply table.
class ServiceFixture : public ::testing::Test {
protected:
    // Runs once before the fixture's first test, as making an RSA key is slow. A failing ASSERT
    // only leaves this function, with cert_ still null, and SetUp checks for that.
    static void SetUpTestSuite()
    {
        dir_ = new QTemporaryDir;
        const QString key = dir_->filePath(QStringLiteral("key.pem")), cert = dir_->filePath(QStringLiteral("cert.pem"));
        QProcess openssl;
        // The key is written without a passphrase, and the certificate is its own issuer, so
        // adding it as a CA below is enough to trust it.
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days", "2",
                       "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
        ASSERT_TRUE(openssl.waitForFinished(60000)) << "openssl is needed (scripts/setup)";
        ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().constData();
        QFile k(key), c(cert);
        ASSERT_TRUE(k.open(QIODevice::ReadOnly) && c.open(QIODevice::ReadOnly));
        key_ = new QSslKey(k.readAll(), QSsl::Rsa);
        cert_ = new QSslCertificate(c.readAll());
        QSslConfiguration trusted = QSslConfiguration::defaultConfiguration();
        trusted.addCaCertificate(*cert_);
        // This default is process-wide and is taken by connections made later, so it has to be in
        // place before a check runs.
        QSslConfiguration::setDefaultConfiguration(trusted);
    }

    void SetUp() override
    {
        ASSERT_TRUE(cert_ && !cert_->isNull());
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(*cert_);
        config.setPrivateKey(*key_);
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        server_.setSslConfiguration(config);
        // No port is given, so the system picks a free one; the host setting below can be written
        // only after this.
        ASSERT_TRUE(server_.listen(QHostAddress::LocalHost));
        QObject::connect(&server_, &QTcpServer::pendingConnectionAvailable, &server_, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection())
                serve(s);
        });
        defaults_ = std::make_unique<UserDefaults>(tmp_.filePath(QStringLiteral("Defaults.plist")));
        defaults_->setObject(QStringLiteral("127.0.0.1:%1").arg(server_.serverPort()), QStringLiteral("versionServiceHost"));
    }

    void serve(QTcpSocket* socket)
    {
        // Lives as long as the socket: a request may arrive in several pieces, and each readyRead
        // adds to the same buffer.
        auto* buffer = new QByteArray;
        QObject::connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            if (!buffer->contains("\r\n\r\n"))
                return;
            // The second word of the request line: GET /a?b HTTP/1.1 gives /a?b.
            const QByteArray target = buffer->split(' ').value(1);
            requests_ << target;
            const QByteArray reply = answer(target);
            // Only a null array holds the reply; the socket then stays open without an answer.
            if (reply.isNull())
                return;   // held
            socket->write(reply);
            socket->disconnectFromHost();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    static QByteArray ok(const QByteArray& body)
    {
        return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size())
             + "\r\nConnection: close\r\n\r\n" + body;
    }

    // What the service answers for a request target; null holds the reply.
    QByteArray answer(const QByteArray& target)
    {
        // Tested before mode_, so that a followed redirect gets a final answer instead of another
        // redirect.
        if (target.startsWith("/elsewhere"))
            return ok("old");
        if (mode_ == "hold")
            return QByteArray();
        // The body still says old, so a check that ignored the status would show the panel.
        if (mode_ == "404")
            return "HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\nConnection: close\r\n\r\nold";
        if (mode_ == "same host redirect")
            return "HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        if (mode_ == "foreign redirect")
            return "HTTP/1.1 302 Found\r\nLocation: https://localhost:" + QByteArray::number(server_.serverPort())
                 + "/elsewhere\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        return ok(mode_);
    }

    struct Run {
        std::optional<VersionCheck::Outcome> outcome;
        QStringList calls;   // "panel <url>", "arm", "ping"
    };

    // Makes one check whose seams write into r, starts it and waits for finished. throughPing
    // enters by startAfterStartingPoint, where the ping seam comes first; otherwise the check
    // itself is started directly.
    Run run(bool throughPing = false, int timeoutMs = VersionCheck::kRequestTimeoutMs)
    {
        Run r;
        VersionCheck::Seams seams;
        seams.defaults = defaults_.get();
        seams.buildVersion = version_;
        seams.requestTimeoutMs = timeoutMs;
        seams.showUpdatePanel = [&r](const QUrl& details) { r.calls << QStringLiteral("panel ") + details.toString(QUrl::FullyEncoded); };
        // The process's hook, as start-up sets it, or the object's own.
        if (processHook_)
            VersionCheck::setArmCrashReporter([&r] { r.calls << QStringLiteral("arm"); });
        else
            seams.armCrashReporter = [&r] { r.calls << QStringLiteral("arm"); };
        seams.ping = [&r](const VersionCheck::Endpoint&, std::function<void(bool)> done) {
            r.calls << QStringLiteral("ping");
            done(true);
        };
        VersionCheck check(seams);
        // Connected before the start, so an outcome reported during the start call is not missed.
        QObject::connect(&check, &VersionCheck::finished, [&r](VersionCheck::Outcome o) { r.outcome = o; });
        if (throughPing)
            check.startAfterStartingPoint();
        else
            check.checkForNewVersionAndSendCrashes();
        EXPECT_TRUE(PLWaitFor([&] { return r.outcome.has_value(); }, std::chrono::seconds(20)));
        // The process-wide hook refers to the local r, so it must be cleared before r goes away.
        VersionCheck::setArmCrashReporter({});
        return r;
    }

    static QTemporaryDir* dir_;
    static QSslKey* key_;
    static QSslCertificate* cert_;
    QTemporaryDir tmp_;
    QSslServer server_;
    std::unique_ptr<UserDefaults> defaults_;
    QByteArray mode_ = "latest";
    QString version_ = QStringLiteral("6.1.2alt3");
    QList<QByteArray> requests_;
    bool processHook_ = false;
};

QTemporaryDir* ServiceFixture::dir_ = nullptr;
QSslKey* ServiceFixture::key_ = nullptr;
QSslCertificate* ServiceFixture::cert_ = nullptr;

using O = VersionCheck::Outcome;
const QByteArray kCheck = "/version/mirx/mirx6VersionInfo.php?action=versionCheck&version=6.1.2";

} // namespace

// Everything from alt on is dropped, so 6.1.2alt3 gives 6.1.2 and a bare alt gives an empty
// version. Unencoded, the & and # of the third case would end the parameter early; they become %26
// and %23.
TEST(VersionCheckAddress, TheVersionIsCutAtAltAndPercentEncoded)
{
    struct Case {
        const char* build;
        const char* sent;
    } cases[] = {
        {"6.1.2alt3", "6.1.2"},
        {"6.0.0", "6.0.0"},
        {"6.1 beta&x=1#2", "6.1%20beta%26x%3D1%232"},
        {"alt", ""},
    };
    const VersionCheck::Endpoint e{QStringLiteral("versions.test"), 443};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.build);
        const QByteArray v = VersionCheck::versionString(QString::fromUtf8(c.build));
        EXPECT_EQ(v, QByteArray(c.sent));
        // v is already encoded and must come through as it is: %20 may not become %2520.
        EXPECT_EQ(VersionCheck::checkAddress(e, v).toEncoded(),
                  "https://versions.test/version/mirx/mirx6VersionInfo.php?action=versionCheck&version=" + v);
        EXPECT_EQ(VersionCheck::detailsAddress(e, v).toEncoded(),
                  "https://versions.test/version/mirx/mirx6VersionInfo.php?action=versionDetails&version=" + v);
    }
}

// A missing port means 443, and a given one must be from 1 to 65535: both 0 and 65536 are refused,
// as is a colon with nothing after it. The port is compared only for accepted settings.
TEST(VersionCheckAddress, OnlyHostAndPortSettingsAreTaken)
{
    struct Case {
        const char* setting;
        bool taken;
        quint16 port;
    } cases[] = {
        {"versions.example.org", true, 443}, {"127.0.0.1:8443", true, 8443}, {"Host-1.test:1", true, 1},
        {"host:0", false, 0},  {"host:65536", false, 0}, {"host:", false, 0},   {"https://host", false, 0},
        {"host/path", false, 0}, {"a b", false, 0},      {" host", false, 0},  {"host:80:81", false, 0},
        {"-host", false, 0},   {"host?x=1", false, 0},   {"user@host", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        const auto e = VersionCheck::parseHost(QString::fromUtf8(c.setting));
        ASSERT_EQ(e.has_value(), c.taken);
        if (e) {
            EXPECT_EQ(e->port, c.port);
        }
    }
}

// Only a body of exactly old shows the panel: a line break or 5000 spaces after it count as
// latest. The reporter is armed after a usable reply, and after the panel when there is one; an
// empty body, an error status or a redirect to another host arms nothing.
TEST_F(ServiceFixture, RepliesDecideThePanelAndTheCrashReporter)
{
    const QString details = QStringLiteral("panel https://127.0.0.1:%1/version/mirx/mirx6VersionInfo.php?action=versionDetails&version=6.1.2")
                                .arg(server_.serverPort());
    struct Case {
        QByteArray mode;
        O outcome;
        QStringList calls;
        int requests;
    } cases[] = {
        {"old", O::Old, {details, "arm"}, 1},
        {"old\n", O::Latest, {"arm"}, 1},
        {"latest", O::Latest, {"arm"}, 1},
        {"something else", O::Latest, {"arm"}, 1},
        {"", O::NoData, {}, 1},
        {"404", O::NoData, {}, 1},
        {"same host redirect", O::Old, {details, "arm"}, 2},
        {"foreign redirect", O::NoData, {}, 1},
        {"old" + QByteArray(5000, ' '), O::Latest, {"arm"}, 1},
    };
    processHook_ = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode.left(40).constData());
        mode_ = c.mode;
        requests_.clear();
        PLLogCapture log;
        const Run r = run();
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.calls, c.calls);
        ASSERT_EQ(requests_.size(), c.requests);
        EXPECT_EQ(requests_.first(), kCheck);
        EXPECT_EQ(log.count("ERR: no internet available"), c.outcome == O::NoData ? 1 : 0);
    }
}

TEST_F(ServiceFixture, HeldRepliesRefusalsAndTLSErrorsCountAsNoData)
{
    mode_ = "hold";
    EXPECT_EQ(run(false, 300).outcome, O::NoData);
    mode_ = "old";
    // The certificate names 127.0.0.1, not localhost: verification refuses it.
    defaults_->setObject(QStringLiteral("localhost:%1").arg(server_.serverPort()), QStringLiteral("versionServiceHost"));
    // Drops the held request's target, so that the empty list below shows the handshake failed
    // before a request was sent.
    requests_.clear();
    Run tls = run();
    EXPECT_EQ(tls.outcome, O::NoData);
    EXPECT_TRUE(tls.calls.isEmpty());
    EXPECT_TRUE(requests_.isEmpty());
    // Read before close(), since a server that is not listening reports port 0; connecting to this
    // port is then refused.
    const quint16 port = server_.serverPort();
    server_.close();
    defaults_->setObject(QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("versionServiceHost"));
    Run refused = run();
    EXPECT_EQ(refused.outcome, O::NoData);
    EXPECT_TRUE(refused.calls.isEmpty());
}

// Each case must stop before the ping, with calls empty, and log its reason once. mode_ is old so
// that a request that did go out would show the panel.
TEST_F(ServiceFixture, InstallationModeAndHostSettingsAskNothing)
{
    mode_ = "old";
    struct Case {
        const char* name;
        QVariant host;   // invalid: leave the fixture's
        bool installation;
        const char* logLine;
    } cases[] = {
        {"installation mode", QVariant(), true, "skipping internet, bailing"},
        {"no host", QStringLiteral(""), false, "no version service host set"},
        {"not host[:port]", QStringLiteral("https://127.0.0.1/"), false, "is not host[:port]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        requests_.clear();
        // Host values stay set for later cases, so the installation case comes first, while the
        // fixture's working host is still there and only the mode can cause the skip.
        if (c.host.isValid())
            defaults_->setObject(c.host, QStringLiteral("versionServiceHost"));
        defaults_->setBool(c.installation, QStringLiteral("installationMode"));
        PLLogCapture log;
        const Run r = run(true);
        EXPECT_EQ(r.outcome, O::Skipped);
        EXPECT_TRUE(r.calls.isEmpty()) << r.calls.join(", ").toStdString();
        EXPECT_TRUE(requests_.isEmpty());
        EXPECT_EQ(log.count(c.logLine), 1);
    }
    // The counter-check: with the mode off and the host restored, the same entry pings, finds old
    // and arms last.
    defaults_->setBool(false, QStringLiteral("installationMode"));
    defaults_->setObject(QStringLiteral("127.0.0.1:%1").arg(server_.serverPort()), QStringLiteral("versionServiceHost"));
    const Run r = run(true);
    EXPECT_EQ(r.outcome, O::Old);
    EXPECT_EQ(r.calls.first(), QStringLiteral("ping"));
    EXPECT_EQ(r.calls.last(), QStringLiteral("arm"));
}
