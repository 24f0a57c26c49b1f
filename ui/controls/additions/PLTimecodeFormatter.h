#pragma once
// Edits timecode text in place: typing a digit overwrites the next digit, a separator jumps to
// the next group, a typed group of a selection shifts digits in from the right, deleting zeroes
// digits, and the arrow keys nudge the time by the group under the caret. The rules are one pure
// function (TimecodeEditStep), so that a line edit, a table cell and a fuzzer drive the same code;
// the formatter holds the settings and the state that survives from one typed digit to the next.
//
// Threads: a formatter lives on main with the field or cell that owns it; TimecodeEditStep and the
// group helpers are pure and may run anywhere.
#include "ui/controls/additions/StringAdditions.h"
#include "ui/controls/additions/TimecodeStrings.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <optional>

struct PLTimecodeFormatterSettings {
    double fps = 0;   // 0 or less: unknown (formats and reads at 30)
    bool showsSign = false;   // "+" on positive times; negative times are allowed
    bool truncatesLeadingZeroGroups = false;
    bool oneBasedFrames = false;
    std::int64_t rounding = 0;   // 1 truncates frames, anything else rounds
};

// The text after the last digit typed into a selected group, that group's range and how many
// digits went into it. A null string is "no entry".
struct TimecodeSegmentEntry {
    QString string;
    PLStringRange range{-1, 0};
    std::uint64_t count = 0;
};

enum class TimecodeEditCommand {
    Proposal,                     // the text system proposes new text (typing, deleting, pasting)
    MoveUp,
    MoveUpAndModifySelection,     // Shift+Up
    MoveDown,
    MoveDownAndModifySelection,   // Shift+Down
    Other,                        // any other editing command
};

struct TimecodeEdit {
    TimecodeEditCommand command = TimecodeEditCommand::Proposal;
    QString original;
    PLStringRange originalSelection;
    QString proposed;                                  // null: no proposed text
    std::optional<PLStringRange> proposedSelection;    // Proposal only
    bool shift = false;    // nudges: ten steps
    bool option = false;   // nudges (Alt): frames whatever the caret
};

struct TimecodeEditResult {
    enum Outcome {
        Accept,        // the proposed text stands as typed
        Reject,        // nothing changes
        Replace,       // text and selection below replace the edit
        NotHandled,    // a command the rules leave to the text system
    };
    Outcome outcome = Accept;
    QString text;
    PLStringRange selection;
    TimecodeSegmentEntry entry;   // the state to keep for the next step
};

// One typing or nudging step.
TimecodeEditResult TimecodeEditStep(const PLTimecodeFormatterSettings& settings, const TimecodeSegmentEntry& entry,
                                    const TimecodeEdit& edit);

class PLTimecodeFormatter {
public:
    PLTimecodeFormatter() = default;

    const PLTimecodeFormatterSettings& settings() const { return settings_; }
    double fps() const { return settings_.fps; }
    void setFps(double fps) { settings_.fps = fps; }
    double effectiveFPS() const { return EffectiveTimecodeFPS(settings_.fps); }
    bool showsSign() const { return settings_.showsSign; }
    void setShowsSign(bool v) { settings_.showsSign = v; }
    bool truncatesLeadingZeroGroups() const { return settings_.truncatesLeadingZeroGroups; }
    void setTruncatesLeadingZeroGroups(bool v) { settings_.truncatesLeadingZeroGroups = v; }
    bool oneBasedFrames() const { return settings_.oneBasedFrames; }
    void setOneBasedFrames(bool v) { settings_.oneBasedFrames = v; }
    std::int64_t rounding() const { return settings_.rounding; }
    void setRounding(std::int64_t v) { settings_.rounding = v; }

    QString stringForSeconds(double seconds) const;
    bool getSeconds(double* outSeconds, const QString& string) const;
    // A value that holds a number (of seconds).
    static bool isNumberValue(const QVariant& value);
    // Invalid -> ""; a number -> its timecode; a string -> itself; anything else -> null.
    QString stringForObjectValue(const QVariant& value) const;
    // Blank text: no object (invalid) and true. Unreadable: false and "Not a timecode". Otherwise
    // the seconds as a double, 0 for a negative time unless signs are shown.
    bool getObjectValue(QVariant* outValue, const QString& string, QString* errorDescription) const;

    // The typing rules for one proposed edit (remembering the group entry); never an error text.
    TimecodeEditResult isPartialStringValid(const QString& proposed, std::optional<PLStringRange> proposedSelectedRange,
                                            const QString& original, PLStringRange originalSelectedRange);
    // Arrow-key nudging; NotHandled for other commands and unreadable text.
    TimecodeEditResult nudgeForCommand(TimecodeEditCommand command, const QString& text, PLStringRange selection,
                                       bool shift, bool option);
    void resetSegmentEntry() { entry_ = {}; }
    const TimecodeSegmentEntry& segmentEntry() const { return entry_; }

    // Group helpers.
    static bool _selectionIsOneGroup(PLStringRange range, const QString& text);
    // 0 hours, 1 minutes, 2 seconds, 3 frames, counted from the right so truncated texts map too.
    static int _segmentForCaret(qsizetype caret, const QString& text);
    static PLStringRange _rangeOfSegment(int segment, const QString& text);

    static constexpr const char* kNotATimecode = "Not a timecode";

private:
    // One step with the remembered entry, keeping the entry it leaves.
    TimecodeEditResult step(const TimecodeEdit& edit);

    PLTimecodeFormatterSettings settings_;
    TimecodeSegmentEntry entry_;
};
