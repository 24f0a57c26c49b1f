// The desktop entry and the project MIME type, installed into a temporary XDG home and asked of
// the desktop's own tools.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The -1 remains when a tool doesn't finish in time, so the check for exit code 0 fails for it
// too.
struct Ran {
    int code = -1;
    QString out;
};

// Runs a tool to its end, at most 60 seconds, with error output merged into the normal output so
// that a failed assertion can print both. The trimmed text lets the one-line answers be compared
// directly.
Ran run(const QString& program, const QStringList& args, const QProcessEnvironment& env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(60000))
        return {};
    return {p.exitCode(), QString::fromLocal8Bit(p.readAll()).trimmed()};
}

} // namespace

TEST(ProjectDesktopEntry, InstalledTypeIsKnownToXdgMime)
{
    // Checked up front, so a machine without the tools fails with a message that names the absent
    // one instead of with an odd type later.
    for (const char* tool : {"xdg-mime", "update-mime-database", "gio"})
        ASSERT_FALSE(QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            << tool << " is missing: scripts/setup installs it";
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // The copy keeps PATH and the rest of the environment; the entries replaced below steer the
    // installer and the queries into the temporary folder and away from the user's own settings.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
    // xdg-mime asks gio, which reads the shared MIME database of the XDG folders.
    env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("home"))));

    const Ran install = run(QStringLiteral(MIRX_SOURCE_DIR "/scripts/install-desktop"),
                            {root.filePath(QStringLiteral("bin/Mirx6"))}, env);
    ASSERT_EQ(install.code, 0) << qPrintable(install.out);
    QFile entry(root.filePath(QStringLiteral("data/applications/mirx.desktop")));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("MimeType=application/x-mirx6-project;")));
    // The path is quoted in the entry, and %f is the desktop entry placeholder for the file being
    // opened. In arg() just %1 is replaced, so %f stays as it is.
    EXPECT_TRUE(text.contains(QStringLiteral("Exec=\"%1\" %f").arg(root.filePath(QStringLiteral("bin/Mirx6")))));

    // The three files have the same plain XML content, so the name alone can tell them apart. The
    // upper-case name checks that the pattern ignores case.
    for (const char* name : {"show.mirx6", "SHOW.MIRX6", "old.mirx5"}) {
        const QString file = root.filePath(QString::fromLatin1(name));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict/></plist>\n");
        f.close();
        const Ran type = run(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("filetype"), file}, env);
        EXPECT_EQ(type.out, QString::fromLatin1(QByteArray(name).endsWith("5") ? "application/x-mirx5-project"
                                                                              : "application/x-mirx6-project"))
            << name;
    }
    // Knowing the type isn't enough for a double click: this asks which application is registered
    // to open it.
    const Ran app = run(QStringLiteral("xdg-mime"),
                        {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("application/x-mirx6-project")}, env);
    EXPECT_EQ(app.out, QStringLiteral("mirx.desktop"));
}
