// Mirx's version check request (VersionServiceRequest, as the launch's check sends it, from the
// request to the handled reply, a new connection each time) against curl's transfer time for the same URL of the same loopback
// HTTPS server, median of 20 each, alternating, in the same run. Then a check whose reply the
// server holds: the longest gap between the main thread's 1 ms ticks until the check gives up
// (10 s). The last line is the ratio of the medians, Mirx over curl.
#include "bench/common/BenchTiming.h"
#include "app/services/VersionServiceRequest.h"
#include "platform/foundation/PLExitWork.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

constexpr int kRounds = 20;

// One request from the call to its handled reply, in ms; the event loop runs meanwhile.
double timeCheck(const QUrl& url, int timeoutMs, double* longestStallMs = nullptr, bool* answeredOut = nullptr,
                 const QByteArray& expectedBody = "latest")
{
    bool done = false;
    bool answered = false;
    QElapsedTimer gap;
    double longest = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, gap.nsecsElapsed() / 1e6);
        gap.restart();
    });
    const auto t0 = std::chrono::steady_clock::now();
    if (longestStallMs) {
        ticker.start(1);
        gap.start();
    }
    // The event loop waits as the program's does (processEvents with a time limit never blocks,
    // so a loop of it would spin a core while curl is timed without one).
    QEventLoop loop;
    VersionServiceRequest::get(url, timeoutMs, QCoreApplication::instance(),
                               [&](const VersionServiceRequest::Result& r) {
                                   answered = r.data && r.body == expectedBody;
                                   done = true;
                                   loop.quit();
                               });
    if (!done)
        loop.exec();
    const double ms = benchMsSince(t0);
    if (answeredOut)
        *answeredOut = answered;
    if (longestStallMs)
        *longestStallMs = std::max(longest, gap.nsecsElapsed() / 1e6);
    return ms;
}

double timeCurl(const QString& url, const QString& cert)
{
    QProcess curl;
    curl.start(QStringLiteral("curl"), {"-s", "-o", "/dev/null", "--cacert", cert, "-w", "%{time_total}", url});
    if (!curl.waitForFinished(30000) || curl.exitCode() != 0) {
        std::fprintf(stderr, "curl failed: %s\n", curl.readAllStandardError().constData());
        std::exit(1);
    }
    return curl.readAllStandardOutput().trimmed().toDouble() * 1000;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    PLExitWork::BeforeTheApplicationGoes exitWork;   // before the application object goes
    QTemporaryDir dir;
    const QString cert = dir.filePath(QStringLiteral("cert.pem")), key = dir.filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out",
                                              cert, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                                              "subjectAltName=IP:127.0.0.1"});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
        std::fprintf(stderr, "openssl failed (scripts/setup installs it)\n");
        return 1;
    }
    QSslConfiguration trusted = QSslConfiguration::defaultConfiguration();
    trusted.addCaCertificates(QSslCertificate::fromPath(cert));
    QSslConfiguration::setDefaultConfiguration(trusted);

    QProcess service;
    service.setStandardErrorFile(QProcess::nullDevice());
    service.start(QStringLiteral("python3"), {QStringLiteral(MIRX_BENCH_DIR "/service.py"), cert, key});
    if (!service.waitForReadyRead(10000)) {
        std::fprintf(stderr, "the service did not start\n");
        return 1;
    }
    const int port = service.readLine().trimmed().toInt();
    const QString base = QStringLiteral("https://127.0.0.1:%1/version/mirx/mirx6VersionInfo.php?action=versionCheck&version=").arg(port);
    const QString url = base + QStringLiteral("6.0.0");
    constexpr int kTimeoutMs = 10000;

    // One of each first: TLS libraries and the server warm up.
    timeCheck(QUrl(url), kTimeoutMs);
    timeCurl(url, cert);
    std::vector<double> mirx, curl;
    // Which side goes first alternates, so neither always finds the server just warmed.
    for (int i = 0; i < kRounds; ++i) {
        if (i % 2)
            curl.push_back(timeCurl(url, cert));
        bool answered = false;
        mirx.push_back(timeCheck(QUrl(url), kTimeoutMs, nullptr, &answered));
        // A request that failed fast (a TLS error, a refusal) is no timing of a check.
        if (!answered) {
            std::fprintf(stderr, "the check got no \"latest\" reply in round %d\n", i);
            return 1;
        }
        if (!(i % 2))
            curl.push_back(timeCurl(url, cert));
    }
    const double mirxMedian = benchMedian(mirx), curlMedian = benchMedian(curl);
    std::printf("version check, %d each, loopback HTTPS, a new connection each:\n", kRounds);
    std::printf("  Mirx, request to handled reply:   %8.3f ms (median)\n", mirxMedian);
    std::printf("  curl -w %%{time_total}:            %8.3f ms (median)\n", curlMedian);
    std::printf("  (curl's figure is its transfer only; ours includes making the network manager)\n");

    double stall = 0;
    const double held = timeCheck(QUrl(base + QStringLiteral("hold")), kTimeoutMs, &stall);
    std::printf("held reply: the check gave up after %.1f s; longest main-thread stall %.2f ms\n", held / 1000, stall);

    service.kill();
    service.waitForFinished(5000);
    std::printf("ratio: %.2f\n", curlMedian > 0 ? mirxMedian / curlMedian : 0.0);
    return 0;
}
