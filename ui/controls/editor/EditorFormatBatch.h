#pragma once
// The editor's recolourings as one batch over the document: the colour and underline changes are
// collected in order, played on a copy of the affected characters' state, and only the characters
// whose state ends up different are written, in one edit block joined to the edit before it. So a
// full recolouring that changes little costs little layout and leaves no undo step of its own, and
// the result is the same as applying every change to the document in turn. Main thread only.
#include <QColor>
#include <QVariant>

#include <vector>

class QTextDocument;

class EditorFormatBatch {
public:
    enum Attribute { Foreground, Background, Underline, UnderlineColor, kAttributeCount };

    explicit EditorFormatBatch(QTextDocument* document) : document_(document) {}

    void setColor(int position, int length, Attribute attribute, const QColor& color);
    void setSingleUnderline(int position, int length);
    void remove(int position, int length, Attribute attribute);
    bool isEmpty() const { return ops_.empty(); }
    // Writes the changes; answers whether any character changed. Ranges outside the text are cut.
    bool commit();

private:
    struct Op {
        int position, length;
        Attribute attribute;
        int value;   // index into values_; 0 = removed
    };
    int intern(const QVariant& value);
    void add(int position, int length, Attribute attribute, int value);

    QTextDocument* document_;
    std::vector<Op> ops_;
    std::vector<QVariant> values_{QVariant()};
};
