#pragma once
// One of the outside peer programs (tests/peers) run as a child process: commands go to its
// stdin, its stdout is read a line at a time. The child quits when its stdin closes, so a test
// that fails half-way leaves nothing running.
#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>

class PeerProcess {
public:
    PeerProcess(const QString& program, const QStringList& arguments)
    {
        process_.setProgram(program);
        process_.setArguments(arguments);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        started_ = process_.waitForStarted(10000);
    }
    ~PeerProcess()
    {
        if (!started_)
            return;
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(2000);
        }
    }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    bool started() const { return started_; }
    void send(const QString& command)
    {
        process_.write(command.toUtf8() + '\n');
        process_.waitForBytesWritten(2000);
    }
    // Reads lines until one makes `wanted` true (that line, else null after limitMs). Every line
    // read stays in lines().
    QByteArray waitForLine(const std::function<bool(const QByteArray&)>& wanted, int limitMs = 10000)
    {
        QElapsedTimer t;
        t.start();
        for (;;) {
            while (process_.canReadLine()) {
                const QByteArray line = process_.readLine().trimmed();
                lines_.append(line);
                if (wanted(line))
                    return line;
            }
            const qint64 left = limitMs - t.elapsed();
            if (left <= 0 || process_.state() != QProcess::Running)
                return {};
            process_.waitForReadyRead(int(std::min<qint64>(left, 100)));
        }
    }
    QByteArray waitForPrefix(const QByteArray& prefix, int limitMs = 10000)
    {
        return waitForLine([&](const QByteArray& l) { return l.startsWith(prefix); }, limitMs);
    }
    // Everything it printed so far, read without waiting.
    const QList<QByteArray>& lines()
    {
        for (int round = 0; round < 100 && (process_.canReadLine() || process_.waitForReadyRead(0)); ++round)
            while (process_.canReadLine())
                lines_.append(process_.readLine().trimmed());
        return lines_;
    }
    // Drops everything printed so far, also what was not read yet.
    void forget() { lines(); lines_.clear(); }
    // Everything printed so far, handed over once: a line printed meanwhile waits for the next call.
    QList<QByteArray> takeLines()
    {
        lines();
        return std::exchange(lines_, {});
    }

private:
    QProcess process_;
    bool started_ = false;
    QList<QByteArray> lines_;
};
