#pragma once
// The demo show a bench plays as scripts/run does: the two demo movies (made once into the cache
// folder by scripts/demo-movies), Mirx6 and mpv to play them. Needs MIRX_SOURCE_DIR defined.
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <cstdio>

inline QStringList benchDemoMovies()
{
    QProcess script;
    script.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    script.start(QStringLiteral(MIRX_SOURCE_DIR "/scripts/demo-movies"), {});
    if (!script.waitForFinished(600000) || script.exitStatus() != QProcess::NormalExit || script.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(script.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// False, said on stderr under the bench's name, when a program or a movie is missing; `movies`
// empty is filled with the demo movies.
inline bool benchDemoShowReady(const char* bench, const QString& mirx, const QString& mpv, QStringList& movies)
{
    if (mirx.isEmpty() || !QFileInfo(mirx).isExecutable()) {
        std::fprintf(stderr, "%s: no Mirx6 (give --mirx PATH)\n", bench);
        return false;
    }
    if (mpv.isEmpty() || !QFileInfo(mpv).isExecutable()) {
        std::fprintf(stderr, "%s: no mpv (scripts/setup installs it; or give --mpv PATH)\n", bench);
        return false;
    }
    if (movies.isEmpty())
        movies = benchDemoMovies();
    if (movies.size() != 2 || !QFileInfo(movies[0]).isFile() || !QFileInfo(movies[1]).isFile()) {
        std::fprintf(stderr, "%s: the two demo movies are missing (scripts/demo-movies makes them)\n", bench);
        return false;
    }
    return true;
}
