#pragma once
// The command line of Mirx6, read with QCommandLineParser over the argument list before any
// display or application object exists:
//   --help, -h                 the options, then exit 0
//   --version, -v              "Mirx <version>", then exit 0
//   --quit-after SECONDS       quit through the normal termination, without asking (0 to a week)
//   --demo-layers              two layers of generated pictures
//   --play FILE                a layer playing FILE (repeatable; the first on top)
//   FILE...                    files handed over as the desktop does: the last project is opened
//                              at launch, other files go to the first media-bin page
// Anything else (an unknown option, a missing or bad value, an empty file name) is refused with
// the reason and the usage on standard error, exit status 2.
// Any thread.
#include <QString>
#include <QStringList>

#include <optional>

struct LaunchOptions {
    static constexpr double kMaxQuitAfterSeconds = 7 * 24 * 3600.0;

    bool demoLayers = false;
    QStringList playFiles;
    std::optional<double> quitAfter;
    QStringList openFiles;
    // What the command line puts on the canvas itself: the launch then starts no project.
    bool givesLaunchContent() const { return demoLayers || !playFiles.isEmpty(); }

    // What parse found: either options to launch with, or an exit with its text.
    struct Parsed;
    static Parsed parse(const QStringList& arguments);   // arguments[0] is the program
    static QString helpText();
};

struct LaunchOptions::Parsed {
    LaunchOptions options;
    std::optional<int> exitCode;   // set: print the texts and exit with it, launch nothing
    QString out;                   // for standard output
    QString err;                   // for standard error
};
