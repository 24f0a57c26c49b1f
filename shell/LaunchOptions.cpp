/*
 * Turns an argument list into either launch options or an exit status with its text, without
 * printing or exiting itself. The checks run in a fixed order: syntax first, then help, version,
 * and the values one by one, where the first bad one ends the parse. Each call builds its own
 * parser, so no state is shared between calls.
 */
#include "shell/LaunchOptions.h"

#include "MirxVersion.h"

#include <QCommandLineParser>
#include <QRegularExpression>

#include <cmath>

namespace {

// The options are members because parse asks for each by its object; they are initialised before
// the constructor body adds them.
struct Parser {
    QCommandLineParser parser;
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Shows these options and exits.")};
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")}, QStringLiteral("Prints the version and exits.")};
    QCommandLineOption quitAfter{QStringLiteral("quit-after"),
                                 QStringLiteral("Quits through the normal termination after that time, without asking."),
                                 QStringLiteral("SECONDS")};
    QCommandLineOption demoLayers{QStringLiteral("demo-layers"), QStringLiteral("Starts with two layers of generated pictures.")};
    QCommandLineOption play{QStringLiteral("play"),
                            QStringLiteral("Starts with a layer playing FILE; repeat for more layers, the first on top."),
                            QStringLiteral("FILE")};

    Parser()
    {
        parser.setApplicationDescription(QStringLiteral("Mirx %1, live video performance.").arg(QStringLiteral(MIRX_VERSION_STRING)));
        // A single dash introduces one-letter options: "-hv" is "-h" and "-v", and "-play" is not
        // "--play".
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
        parser.addOptions({help, version, quitAfter, demoLayers, play});
        parser.addPositionalArgument(QStringLiteral("FILE"),
                                     QStringLiteral("A project to open (.mirx6, .mirx5, .mirx), or media for the first "
                                                    "page of the media bin."),
                                     QStringLiteral("[FILE...]"));
    }
};

QString usage(QString text)
{
    // Qt names the program after the application object, which does not exist yet.
    text.replace(QRegularExpression(QStringLiteral("^Usage: \\S*")), QStringLiteral("Usage: Mirx6"));
    return text;
}

} // namespace

QString LaunchOptions::helpText()
{
    Parser p;
    return usage(p.parser.helpText());
}

LaunchOptions::Parsed LaunchOptions::parse(const QStringList& arguments)
{
    Parser p;
    Parsed result;
    // Hands back a copy of the result with exitCode set, so whatever options were filled in before
    // the refusal are not to be used.
    auto refuse = [&](const QString& why) {
        result.exitCode = 2;
        result.err = QStringLiteral("Mirx6: %1\n").arg(why) + usage(p.parser.helpText());
        return result;
    };
    // Qt takes the first element as the program name, so an empty list gets one. An unknown option
    // is refused here even beside --help.
    if (!p.parser.parse(arguments.isEmpty() ? QStringList{QStringLiteral("Mirx6")} : arguments))
        return refuse(p.parser.errorText());
    // Asked before any value is checked: "--help --quit-after soon" shows the help and exits with
    // 0.
    if (p.parser.isSet(p.help)) {
        result.exitCode = 0;
        result.out = usage(p.parser.helpText());
        return result;
    }
    if (p.parser.isSet(p.version)) {
        result.exitCode = 0;
        result.out = QStringLiteral("Mirx %1\n").arg(QStringLiteral(MIRX_VERSION_STRING));
        return result;
    }
    result.options.openFiles = p.parser.positionalArguments();
    for (const QString& f : result.options.openFiles)
        if (f.isEmpty())
            return refuse(QStringLiteral("an empty file name"));
    if (p.parser.isSet(p.quitAfter)) {
        const QString text = p.parser.value(p.quitAfter);
        bool ok = false;
        const double s = text.trimmed() == text ? text.toDouble(&ok) : 0;
        if (!ok || !std::isfinite(s) || s < 0 || s > kMaxQuitAfterSeconds)
            return refuse(QStringLiteral("--quit-after takes seconds from 0 to %1, not \"%2\"")
                              .arg(qint64(kMaxQuitAfterSeconds))
                              .arg(text));
        result.options.quitAfter = s;
    }
    result.options.demoLayers = p.parser.isSet(p.demoLayers);
    // Values keep their command-line order, which decides the layers' stacking.
    result.options.playFiles = p.parser.values(p.play);
    for (const QString& f : result.options.playFiles)
        if (f.isEmpty())
            return refuse(QStringLiteral("--play needs a file"));
    return result;
}
