#pragma once
// CPU seconds per wall second of whole programs, each started as its own process and measured
// from the kernel's accounting of all its threads (/proc/PID/stat). Shared by the benchmarks that
// run the real Mirx6 against outside programs (idle_cpu, show_cpu).
#include "bench/common/BenchArgs.h"

#include <QElapsedTimer>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace BenchProcessCpu {

struct Program {
    QString program;
    QStringList arguments;
};

// User plus system CPU seconds of every thread of the process so far; negative when unreadable.
inline double cpuSeconds(qint64 pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return -1.0;
    const auto close = line.rfind(')');   // the name may hold spaces
    if (close == std::string::npos)
        return -1.0;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// The options every such benchmark takes: --mirx PATH, --seconds, --settle, --rounds.
struct RunOptions {
    QString mirx;
    double seconds = 15.0, settle = 8.0;
    int rounds = 3;

    // Takes the option `name` with `value`; false when it is none of these.
    bool take(const char* name, const char* value)
    {
        if (std::strcmp(name, "--mirx") == 0)
            mirx = QString::fromLocal8Bit(value);
        else if (std::strcmp(name, "--seconds") == 0)
            seconds = std::clamp(std::atof(value), 1.0, 600.0);
        else if (std::strcmp(name, "--rounds") == 0)
            rounds = std::clamp(std::atoi(value), 1, 50);
        else if (std::strcmp(name, "--settle") == 0)
            settle = std::clamp(std::atof(value), 0.0, 120.0);
        else
            return false;
        return true;
    }
};

// A shell-quoted command line, for printing what to run by hand.
inline QString shellLine(const Program& p)
{
    auto quote = [](const QString& s) {
        static const QString safe = QStringLiteral("-_./=+:,@%");
        const bool plain = !s.isEmpty() && std::all_of(s.cbegin(), s.cend(), [](QChar c) {
            return c.isLetterOrNumber() || safe.contains(c);
        });
        if (plain)
            return s;
        QString q = s;
        q.replace(QStringLiteral("'"), QStringLiteral("'\\''"));
        return QStringLiteral("'%1'").arg(q);
    };
    QStringList words{quote(p.program)};
    for (const QString& a : p.arguments)
        words << quote(a);
    return words.join(QLatin1Char(' '));
}

// Starts every program at once, waits `settle` seconds, and answers their summed CPU seconds per
// wall second over the next `seconds`; then ends them. Negative on failure (logged with `who`).
inline double measure(const QList<Program>& programs, double settle, double seconds, const char* who)
{
    std::vector<std::unique_ptr<QProcess>> processes;
    auto endAll = [&] {
        for (auto& p : processes)
            p->terminate();
        for (auto& p : processes)
            if (!p->waitForFinished(15000)) {
                p->kill();
                p->waitForFinished(5000);
            }
    };
    for (const Program& program : programs) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->setStandardOutputFile(QProcess::nullDevice());
        p->setStandardInputFile(QProcess::nullDevice());
        p->start(program.program, program.arguments);
        if (!p->waitForStarted(10000)) {
            std::fprintf(stderr, "%s: cannot start %s\n", who, qPrintable(program.program));
            endAll();
            return -1.0;
        }
        processes.push_back(std::move(p));
    }
    QThread::msleep((unsigned long)(settle * 1000));
    for (const auto& p : processes)
        if (p->state() != QProcess::Running) {
            std::fprintf(stderr, "%s: %s ended early\n", who, qPrintable(p->program()));
            endAll();
            return -1.0;
        }
    auto total = [&] {
        double sum = 0;
        for (const auto& p : processes) {
            const double c = cpuSeconds(p->processId());
            if (c < 0)
                return -1.0;
            sum += c;
        }
        return sum;
    };
    QElapsedTimer wall;
    const double c0 = total();
    wall.start();
    QThread::msleep((unsigned long)(seconds * 1000));
    const double c1 = total();
    const double w = double(wall.nsecsElapsed()) / 1e9;
    endAll();
    if (c0 < 0 || c1 < 0 || w <= 0)
        return -1.0;
    return (c1 - c0) / w;
}

// Measures `ours` and `baseline` (each a list of programs run together) in rounds that alternate
// which side goes first, so that a change of the machine's load falls on both alike; prints each
// round, both means and last "ratio: X" of the sums (ours / baseline). The process's exit code:
// 0, or 2 when a measurement failed.
inline int alternateRounds(const QList<Program>& ours, const QList<Program>& baseline, const char* baselineName,
                           int rounds, double settle, double seconds, const char* who)
{
    double oSum = 0, bSum = 0;
    for (int r = 0; r < rounds; ++r) {
        double o = -1, b = -1;
        if (r % 2 == 0) {
            o = measure(ours, settle, seconds, who);
            b = measure(baseline, settle, seconds, who);
        } else {
            b = measure(baseline, settle, seconds, who);
            o = measure(ours, settle, seconds, who);
        }
        if (o < 0 || b < 0)
            return 2;
        std::printf("round %d: Mirx6 %.4f, %s %.4f cpu s / wall s (%.2f)\n", r + 1, o, baselineName, b, b > 0 ? o / b : 0.0);
        std::fflush(stdout);
        oSum += o;
        bSum += b;
    }
    std::printf("Mirx6 %.4f cpu s / wall s\n%s %.4f cpu s / wall s\n", oSum / rounds, baselineName, bSum / rounds);
    benchPrintRatio(bSum > 0 ? oSum / bSum : 0.0);
    return 0;
}

} // namespace BenchProcessCpu
