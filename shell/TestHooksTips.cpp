#include "shell/TestHooksTips.h"

#include "platform/foundation/PLLog.h"
#include "platform/foundation/UserDefaults.h"
#include "project/StartingPointWindow.h"
#include "project/TOTDController.h"
#include "shell/TestHooksSupport.h"

#include <QSslCertificate>
#include <QSslConfiguration>

// "testHookTipsStatePath" gets (XML property list, when it changed) "window" (whether the starting
// point is up) and, while it is, "shown" (the tip its front field shows), "tips" (in display
// order), "index" and "running" (whether the tips rotate).
// "testHookTrustedCertificatePath": a PEM certificate added to the trusted authorities of the
// default TLS configuration, so the version service's test server is verified, not waved through.

namespace {

const QString kStatePathKey = QStringLiteral("testHookTipsStatePath");
const QString kCertificateKey = QStringLiteral("testHookTrustedCertificatePath");

QVariantMap tipsState()
{
    const StartingPointWindow* window = StartingPointWindow::current();
    const TOTDController* tips = window ? window->tips() : nullptr;
    if (!tips)
        return {{QStringLiteral("window"), false}};
    return {{QStringLiteral("window"), true},
            {QStringLiteral("shown"), tips->shownTip()},
            {QStringLiteral("tips"), tips->tips()},
            {QStringLiteral("index"), tips->nextTipIndex()},
            {QStringLiteral("running"), tips->running()}};
}

} // namespace

void TestHooksTips::applyAtLaunch()
{
    const QString certificate = UserDefaults::standardUserDefaults().stringForKey(kCertificateKey);
    if (!certificate.isEmpty()) {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        const QList<QSslCertificate> added = QSslCertificate::fromPath(certificate, QSsl::Pem);
        config.addCaCertificates(added);
        QSslConfiguration::setDefaultConfiguration(config);
        PLLog("\t\ttest hooks: %d certificate(s) trusted from %s", int(added.size()), qPrintable(certificate));
    }
    driveStateAndCommands(kStatePathKey, QString(), tipsState, [](const QJsonObject&) {});
}
