#pragma once
// The program's own sources of the tree (no tests, benchmarks, test support or build trees), read
// for the checks that hold the tree to its docs: each as its path relative to the tree and its
// text with the comments blanked (string literals kept, lines kept).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRegularExpression>
#include <QString>

#include <utility>

namespace treesources {

struct Source {
    QString path;   // relative to the tree
    QString code;   // comments blanked
};

inline bool isTestPath(const QString& relative)
{
    static const QRegularExpression test(QStringLiteral(R"((^|/)tests?/|^bench/|^platform/testing/|_(gl|audio)?test\.cpp$|_fuzz\.cpp$)"));
    return relative.contains(test);
}

inline QString withoutComments(const QString& text)
{
    static const QRegularExpression tokens(QStringLiteral(R"re(("(?:\\.|[^"\\\n])*")|//[^\n]*|/\*.*?\*/)re"),
                                           QRegularExpression::DotMatchesEverythingOption);
    QString out;
    out.reserve(text.size());
    qsizetype at = 0;
    for (auto it = tokens.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out += QStringView(text).mid(at, m.capturedStart() - at);
        if (m.capturedLength(1) > 0)
            out += m.captured(1);
        else
            for (const QChar c : m.capturedView())
                out += c == QLatin1Char('\n') ? c : QLatin1Char(' ');
        at = m.capturedEnd();
    }
    out += QStringView(text).mid(at);
    return out;
}

inline void collect(const QDir& root, const QString& dir, QList<Source>& out)
{
    const QDir here(root.filePath(dir));
    if (here.exists(QStringLiteral("CMakeCache.txt")))
        return;
    for (const QFileInfo& f : here.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString relative = root.relativeFilePath(f.filePath());
        if (f.isDir()) {
            if (!f.fileName().startsWith(QLatin1Char('.')))
                collect(root, relative, out);
            continue;
        }
        if ((f.suffix() != QLatin1String("h") && f.suffix() != QLatin1String("cpp")) || isTestPath(relative))
            continue;
        QFile file(f.filePath());
        if (file.open(QIODevice::ReadOnly))
            out.append(Source{relative, withoutComments(QString::fromUtf8(file.readAll()))});
    }
}

// Every program source under root.
inline QList<Source> programSources(const QString& root)
{
    QList<Source> out;
    collect(QDir(root), QStringLiteral("."), out);
    for (Source& s : out)
        if (s.path.startsWith(QLatin1String("./")))
            s.path = s.path.mid(2);
    return out;
}

} // namespace treesources
