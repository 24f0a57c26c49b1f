/*
 * Collects formatting changes and resolves them against a document in one pass. The setters only
 * append to ops_, with each value replaced by its index in values_; nothing reaches the document
 * before commit(). That call reads the affected characters into small states, replays the ops on a
 * second copy and writes the spans where the two differ. Comparing bytes is enough because
 * intern() gives equal values the same index. A commit on a document empties ops_, while values_
 * stays, so its indices remain valid for later batches.
 */
#include "ui/controls/editor/EditorFormatBatch.h"

#include <QBrush>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <unordered_map>

namespace {

// Indices into the batch's values (0 = absent); 0xff marks a separator between blocks.
using State = std::array<std::uint8_t, EditorFormatBatch::kAttributeCount>;
constexpr std::uint8_t kSeparator = 0xff;

// In the order of EditorFormatBatch::Attribute, which also indexes State: a new attribute needs
// its entry at the same place in both.
constexpr int kProperty[EditorFormatBatch::kAttributeCount] = {
    QTextFormat::ForegroundBrush, QTextFormat::BackgroundBrush, QTextFormat::TextUnderlineStyle,
    QTextFormat::TextUnderlineColor};

// The part of a text fragment inside the affected range; formatIndex is the key of its full format
// in commit().
struct Fragment {
    int position, length;
    int formatIndex;
};

} // namespace

int EditorFormatBatch::intern(const QVariant& value)
{
    // Starts at 1 because slot 0 is the empty value that stands for an absent attribute.
    for (std::size_t i = 1; i < values_.size(); ++i)
        if (values_[i] == value)
            return int(i);
    // The highest index handed out is 254, so no value can be mistaken for kSeparator.
    if (values_.size() >= kSeparator)
        return 0;   // more distinct values than a batch keeps: read as absent
    values_.push_back(value);
    return int(values_.size() - 1);
}

void EditorFormatBatch::add(int position, int length, Attribute attribute, int value)
{
    if (length > 0 && position >= 0)
        ops_.push_back({position, length, attribute, value});
}

void EditorFormatBatch::setColor(int position, int length, Attribute attribute, const QColor& color)
{
    // An invalid colour means no colour, so it removes the attribute. The variant types below
    // match what the document's properties hold, or an unchanged colour would compare as
    // different.
    if (!color.isValid())
        remove(position, length, attribute);
    else if (attribute == UnderlineColor)   // kept as a colour, the others as brushes
        add(position, length, attribute, intern(QVariant::fromValue(color)));
    else
        add(position, length, attribute, intern(QVariant::fromValue(QBrush(color))));
}

void EditorFormatBatch::setSingleUnderline(int position, int length)
{
    // Stored as an int, as the underline style property is, so that it equals a value read back
    // from the document.
    add(position, length, Underline, intern(QVariant(int(QTextCharFormat::SingleUnderline))));
}

void EditorFormatBatch::remove(int position, int length, Attribute attribute)
{
    add(position, length, attribute, 0);
}

bool EditorFormatBatch::commit()
{
    if (!document_ || ops_.empty())
        return false;
    const int textLength = document_->characterCount() - 1;   // without the closing separator
    int lo = INT_MAX, hi = 0;
    for (Op& op : ops_) {
        // With a text length of 10, an op at 8 with length 5 keeps 2. One at 12 gets -2 and is
        // skipped, both here and in the replay.
        op.length = std::min(op.position + op.length, textLength) - op.position;
        if (op.length > 0) {
            lo = std::min(lo, op.position);
            hi = std::max(hi, op.position + op.length);
        }
    }
    // With no op left inside the text, lo is still INT_MAX and hi still 0.
    if (lo >= hi) {
        ops_.clear();
        return false;
    }

    // The fragments over [lo, hi) and the state of their characters; separators between blocks
    // belong to no fragment and are left alone. A text has few distinct formats: each is read once.
    std::vector<Fragment> fragments;
    std::unordered_map<int, std::pair<State, QTextCharFormat>> formats;
    // Starts as all separators; the fragments overwrite their own characters, and what remains
    // belongs to no fragment.
    std::vector<State> current(std::size_t(hi - lo), State{kSeparator, kSeparator, kSeparator, kSeparator});
    for (QTextBlock block = document_->findBlock(lo); block.isValid() && block.position() < hi; block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const int fp = f.position();
            const int start = std::max(fp, lo), end = std::min(fp + f.length(), hi);
            if (start >= end)
                continue;
            const int index = f.charFormatIndex();
            auto known = formats.find(index);
            if (known == formats.end()) {
                const QTextCharFormat format = f.charFormat();
                State s;
                for (int a = 0; a < kAttributeCount; ++a)
                    s[a] = format.hasProperty(kProperty[a]) ? std::uint8_t(intern(format.property(kProperty[a]))) : 0;
                known = formats.emplace(index, std::pair{s, format}).first;
            }
            std::fill(current.begin() + (start - lo), current.begin() + (end - lo), known->second.first);
            fragments.push_back({start, end - start, index});
        }
    }
    // Later ops win per attribute. If characters 2 to 4 are already red, removing the colour from
    // 0 to 9 and setting 2 to 4 red again leaves them equal to current, so they are not written.
    std::vector<State> target = current;
    for (const Op& op : ops_) {
        if (op.length <= 0)
            continue;
        for (int i = op.position; i < op.position + op.length; ++i) {
            State& s = target[std::size_t(i - lo)];
            // One slot is enough to test, since a separator fills all four and no real index is
            // 0xff.
            if (s[0] != kSeparator)
                s[op.attribute] = std::uint8_t(op.value);
        }
    }
    ops_.clear();

    QTextCursor cursor(document_);
    bool began = false;
    // Read before the first write, because the batch's own edit can add an undo step.
    const bool hadUndo = document_->availableUndoSteps() > 0;
    for (const Fragment& f : fragments) {
        int i = f.position;
        const int end = f.position + f.length;
        while (i < end) {
            const State& want = target[std::size_t(i - lo)];
            if (want == current[std::size_t(i - lo)]) {
                ++i;
                continue;
            }
            int j = i + 1;
            // The span stays inside one fragment, so all its characters share the base format that
            // is copied below.
            while (j < end && target[std::size_t(j - lo)] == want && target[std::size_t(j - lo)] != current[std::size_t(j - lo)])
                ++j;
            // setCharFormat replaces the whole format. Starting from the full copy keeps font and
            // other properties that the batch does not handle.
            QTextCharFormat format = formats.at(f.formatIndex).second;
            for (int a = 0; a < kAttributeCount; ++a) {
                if (want[a] == 0) {
                    format.clearProperty(kProperty[a]);
                    // FontUnderline is a second property for the same thing and must follow the
                    // style, or the format would contradict itself.
                    if (a == Underline)
                        format.clearProperty(QTextFormat::FontUnderline);
                } else {
                    format.setProperty(kProperty[a], values_[std::size_t(want[a])]);
                    if (a == Underline)
                        format.setProperty(QTextFormat::FontUnderline, values_[std::size_t(want[a])].toInt() == QTextCharFormat::SingleUnderline);
                }
            }
            if (!began) {
                // Part of the edit it follows: undoing that edit undoes its colours too.
                cursor.joinPreviousEditBlock();
                began = true;
            }
            cursor.setPosition(i);
            // Selects the characters from i up to but not including j. Formatting moves no text,
            // so the positions collected earlier stay valid.
            cursor.setPosition(j, QTextCursor::KeepAnchor);
            cursor.setCharFormat(format);
            i = j;
        }
    }
    if (!began)
        return false;
    cursor.endEditBlock();
    // Recolouring text nobody has edited yet is no step to undo.
    if (!hadUndo)
        document_->clearUndoRedoStacks(QTextDocument::UndoStack);
    return true;
}
