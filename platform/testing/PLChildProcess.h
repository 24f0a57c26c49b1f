#pragma once
// Another program run by a test: its standard input and output are pipes, its errors go to a
// file read back on demand. Spawned with posix_spawnp rather than through QProcess: QProcess
// starts its child with clone(CLONE_VM|CLONE_VFORK), and the thread sanitizer's fork handling,
// run by that child in our memory, leaves this process's sanitizer state broken: it then ignores
// later mutex operations (reporting races on locked data) or refuses to start another thread.
#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTemporaryFile>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

class PLChildProcess {
public:
    PLChildProcess() = default;
    PLChildProcess(const PLChildProcess&) = delete;
    PLChildProcess& operator=(const PLChildProcess&) = delete;
    ~PLChildProcess()
    {
        if (pid_ > 0) {
            kill();
            waitForFinished(3000);
        }
        closeFd(toChild_);
        closeFd(fromChild_);
    }

    // `program` is a path or a name looked up on PATH. `environment` ("NAME=value") is set in the
    // child over this process's own.
    bool start(const QString& program, const QStringList& args, const QStringList& environment = {})
    {
        if (pid_ > 0 || !errors_.open())
            return false;
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0)
            return false;
        if (::pipe2(out, O_CLOEXEC) != 0) {
            ::close(in[0]), ::close(in[1]);
            return false;
        }
        Argv argv(program, args);
        Environment env(environment);
        const QByteArray errorPath = QFile::encodeName(errors_.fileName());
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, errorPath.constData(), O_WRONLY | O_APPEND, 0);
        pid_t pid = -1;
        const bool spawned = posix_spawnp(&pid, argv.at(0), &actions, nullptr, argv.data(), env.data()) == 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]), ::close(out[1]);
        toChild_ = in[1], fromChild_ = out[0];
        if (!spawned)
            return false;
        pid_ = pid;
        ::fcntl(fromChild_, F_SETFL, ::fcntl(fromChild_, F_GETFL) | O_NONBLOCK);
        ::signal(SIGPIPE, SIG_IGN);   // a child gone fails the test's waits rather than killing it
        return true;
    }

    // Runs `program` to its end with this process's output; its exit code, -2 when it could not
    // start, -1 when it crashed or outlived `ms`.
    static int execute(const QString& program, const QStringList& args, int ms = 60000)
    {
        Argv argv(program, args);
        pid_t pid = -1;
        if (posix_spawnp(&pid, argv.at(0), nullptr, nullptr, argv.data(), environ) != 0)
            return -2;
        PLChildProcess waiter;
        waiter.pid_ = pid;
        if (!waiter.waitForFinished(ms))
            return -1;
        return waiter.exitCode();
    }

    bool isRunning()
    {
        reap(false);
        return pid_ > 0;
    }
    void write(const QByteArray& bytes)
    {
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t n = ::write(toChild_, bytes.constData() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;
            done += n;
        }
    }
    // What the child wrote since the last call; never waits.
    QByteArray readAllStandardOutput()
    {
        drain();
        return std::exchange(output_, {});
    }
    QByteArray readAllStandardError()
    {
        QFile f(errors_.fileName());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Until the child writes something or `ms` pass; true when there is output to read.
    bool waitForReadyRead(int ms)
    {
        drain();
        if (output_.isEmpty() && fromChild_ >= 0) {
            pollfd p{fromChild_, POLLIN, 0};
            ::poll(&p, 1, ms);
            drain();
        }
        return !output_.isEmpty();
    }
    // Keeps reading its output meanwhile, so that a child with much to say is not held up.
    bool waitForFinished(int ms = 30000)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (pid_ > 0) {
            drain();
            if (reap(false))
                break;
            if (std::chrono::steady_clock::now() >= until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        drain();
        return true;
    }
    void kill()
    {
        if (pid_ > 0)
            ::kill(pid_, SIGKILL);
    }
    // The exit code once finished; -1 when it was killed or crashed.
    int exitCode() const { return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }

private:
    // The program and its arguments as posix_spawnp takes them, kept alive as long as this is.
    class Argv {
    public:
        Argv(const QString& program, const QStringList& args) : bytes_{QFile::encodeName(program)}
        {
            for (const QString& a : args)
                bytes_ << a.toUtf8();
            for (QByteArray& b : bytes_)
                pointers_.push_back(b.data());
            pointers_.push_back(nullptr);
        }
        const char* at(int i) const { return pointers_[size_t(i)]; }
        char* const* data() { return pointers_.data(); }

    private:
        QList<QByteArray> bytes_;
        std::vector<char*> pointers_;
    };

    // This process's environment with `changes` ("NAME=value") over it, as posix_spawnp takes it.
    class Environment {
    public:
        explicit Environment(const QStringList& changes)
        {
            for (const QString& c : changes)
                bytes_ << c.toLocal8Bit();
            for (char** e = environ; *e; ++e) {
                const QByteArray entry(*e);
                const qsizetype eq = entry.indexOf('=');
                const auto replaces = [&](const QByteArray& b) { return b.startsWith(entry.left(eq + 1)); };
                if (eq < 0 || std::none_of(bytes_.begin(), bytes_.end(), replaces))
                    pointers_.push_back(*e);
            }
            for (QByteArray& b : bytes_)
                pointers_.push_back(b.data());
            pointers_.push_back(nullptr);
        }
        char* const* data() { return pointers_.data(); }

    private:
        QList<QByteArray> bytes_;
        std::vector<char*> pointers_;
    };

    static void closeFd(int& fd)
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    void drain()
    {
        if (fromChild_ < 0)
            return;
        char chunk[4096];
        ssize_t n;
        while ((n = ::read(fromChild_, chunk, sizeof chunk)) > 0)
            output_.append(chunk, n);
    }
    bool reap(bool block)
    {
        if (pid_ <= 0)
            return true;
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
        if (done == pid_ || (done < 0 && errno == ECHILD)) {
            status_ = done == pid_ ? status : -1;
            pid_ = -1;
            return true;
        }
        return false;
    }

    pid_t pid_ = -1;
    int status_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    QByteArray output_;
    QTemporaryFile errors_;
};
