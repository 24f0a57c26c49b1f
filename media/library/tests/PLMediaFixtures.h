#pragma once
// Media files for tests, made on first use by the ffmpeg command (and Qt's writers) in a
// temporary folder that lives as long as the object. A file that cannot be made answers an empty
// path and lastError() says why (no ffmpeg, or what it printed), so a test fails with a reason.
// Main thread of a test.
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

class PLMediaFixtures {
public:
    QString folder() const { return dir_.path(); }
    QString lastError() const { return lastError_; }

    // 2 s of 320 x 240 H.264 at 25 fps with two AAC tracks (48 kHz).
    QString h264WithTwoAacTracks()
    {
        return make("h264_2aac.mp4", {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=2", "-f", "lavfi",
                                      "-i", "sine=frequency=440:sample_rate=48000:duration=2", "-map", "0:v", "-map",
                                      "1:a", "-map", "1:a", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                                      "yuv420p", "-c:a", "aac", "-shortest"});
    }
    // 1 s of 256 x 128 Hap at 30 fps; `format` is "hap", "hap_alpha" or "hap_q".
    QString hap(const QString& format, double seconds = 1.0)
    {
        return make(QStringLiteral("%1_%2.mov").arg(format).arg(seconds),
                    {"-f", "lavfi", "-i", QStringLiteral("testsrc=size=256x128:rate=30:duration=%1").arg(seconds),
                     "-c:v", "hap", "-format", format});
    }
    // 1 s of stereo 16-bit PCM at 44.1 kHz.
    QString audioOnlyWav()
    {
        return make("tone.wav", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1", "-ac", "2",
                                 "-c:a", "pcm_s16le"});
    }
    // 1 s of H.264 with the chapters "Intro" at 0 s and "Second" at 0.5 s.
    QString withChapters()
    {
        const QString meta = dir_.path() + "/chapters.txt";
        QFile f(meta);
        if (f.open(QIODevice::WriteOnly))
            f.write(";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=500\ntitle=Intro\n"
                    "[CHAPTER]\nTIMEBASE=1/1000\nSTART=500\nEND=1000\ntitle=Second\n");
        f.close();
        return make("chapters.mp4", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1", "-i", meta,
                                     "-map", "0:v", "-map_chapters", "1", "-c:v", "libx264", "-preset", "ultrafast",
                                     "-pix_fmt", "yuv420p"});
    }
    // An animated GIF of `frames` frames of 64 x 48.
    QString gif(int frames = 5)
    {
        return make(QStringLiteral("anim%1.gif").arg(frames),
                    {"-f", "lavfi", "-i", QStringLiteral("testsrc=size=64x48:rate=10:duration=%1").arg(frames / 10.0)});
    }
    // A PDF of `pages` pages of w x h points, written by hand (poppler reads it as is).
    QString pdf(const QString& name, int pages, int w, int h)
    {
        const QString path = dir_.path() + "/" + name;
        QByteArray out = "%PDF-1.4\n";
        QList<qsizetype> offsets;
        auto object = [&](const QByteArray& body) {
            offsets.append(out.size());
            out += QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
        };
        QByteArray kids;
        for (int i = 0; i < pages; ++i)
            kids += QByteArray::number(3 + i) + " 0 R ";
        object("<< /Type /Catalog /Pages 2 0 R >>");
        object("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>");
        for (int i = 0; i < pages; ++i)
            object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(w) + " " +
                   QByteArray::number(h) + "] >>");
        const qsizetype xref = out.size();
        out += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
        for (qsizetype o : offsets)
            out += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
        out += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
               QByteArray::number(xref) + "\n%%EOF\n";
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size()) {
            lastError_ = "cannot write " + path;
            return {};
        }
        return path;
    }
    // A still picture written by Qt.
    QString image(const QString& name, int w, int h, const char* format = nullptr)
    {
        const QString path = dir_.path() + "/" + name;
        if (QFile::exists(path))
            return path;
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(Qt::darkCyan);
        if (!img.save(path, format)) {
            lastError_ = "cannot write " + path;
            return {};
        }
        return path;
    }

    // Runs ffmpeg with `args` writing `name` into the folder (once). Spawned from here rather than
    // through QProcess: the thread sanitizer must see the child being made.
    QString make(const QString& name, const QStringList& args)
    {
        const QString out = dir_.path() + "/" + name;
        if (QFile::exists(out))
            return out;
        const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
        if (ffmpeg.isEmpty()) {
            lastError_ = "the ffmpeg command is not installed (Debian package ffmpeg)";
            return {};
        }
        QStringList all{"-hide_banner", "-nostdin", "-v", "error", "-y"};
        all << args << out;
        QList<QByteArray> bytes{QFile::encodeName(ffmpeg)};
        for (const QString& a : all)
            bytes << QFile::encodeName(a);
        std::vector<char*> argv;
        for (QByteArray& b : bytes)
            argv.push_back(b.data());
        argv.push_back(nullptr);
        const QByteArray errors = QFile::encodeName(dir_.path() + "/" + name + ".stderr");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, errors.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = -1;
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        bool ok = spawned == 0;
        if (ok) {
            // Bounded: a stuck encoder fails the test instead of hanging it.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            pid_t done = 0;
            while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (done == 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                ok = false;
            } else {
                ok = done == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
            }
        }
        if (!ok) {
            QFile e(QFile::decodeName(errors));
            const QByteArray said = e.open(QIODevice::ReadOnly) ? e.readAll() : QByteArray();
            lastError_ = "ffmpeg failed for " + name + ": " + QString::fromLocal8Bit(said);
            QFile::remove(out);
            return {};
        }
        return out;
    }

private:
    QTemporaryDir dir_;
    QString lastError_;
};
