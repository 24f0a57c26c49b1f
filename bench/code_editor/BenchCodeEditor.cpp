// bench_code_editor: keystrokes typed into the middle of a 5,000-line fragment shader, in our code
// editor with four styles (about 150 words: types, keywords, built-in functions and variables)
// and in a QPlainTextEdit whose QSyntaxHighlighter colours the same words as whole words, in the
// same run, in alternating batches so machine load hits both alike. Each keystroke is a key event
// through the view's own handling, then the event loop until the view is painted.
//
// Then again with one error marked: our editor recolours the whole text on every keystroke, the
// baseline calls rehighlight() after every keystroke.
//
// Prints the milliseconds per keystroke of each (also without painting, for the editing alone) and last "ratio: X" (ours / plain, without errors).
//
// Needs an X server: xvfb-run -a build/bench/code_editor/bench_code_editor [keystrokes, default 200] [--baseline]
// --baseline runs the plain editor alone.
#include "bench/common/BenchArgs.h"
#include "platform/foundation/PLExitWork.h"
#include "ui/controls/editor/EditorTextView.h"

#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QSyntaxHighlighter>
#include <QTextCursor>

#include <chrono>
#include <cstdio>
#include <functional>

namespace {
using Clock = std::chrono::steady_clock;

// One colour group, kept neutral between the two editors: WordHighlighter turns it into hash
// entries, main() into EditorTextStyle objects, so both sides colour from the same lists.
struct Style {
    const char* name;
    QColor color;
    QStringList words;
};

QList<Style> styles()
{
    // The literals join before split(), so each line but the last must end in a space, or two
    // words would fuse ("bvec4ivec2"). The last has none because split() keeps empty parts and
    // would add an empty word.
    const QStringList types = QString("void bool int uint float double vec2 vec3 vec4 dvec2 dvec3 dvec4 bvec2 bvec3 bvec4 "
                                      "ivec2 ivec3 ivec4 uvec2 uvec3 uvec4 mat2 mat3 mat4 mat2x2 mat2x3 mat2x4 mat3x2 mat3x3 "
                                      "mat3x4 mat4x2 mat4x3 mat4x4 sampler1D sampler2D sampler3D samplerCube sampler2DRect "
                                      "sampler2DArray sampler2DShadow isampler2D usampler2D image2D struct")
                                  .split(' ');
    const QStringList keywords = QString("if else for while do return break continue discard switch case default in out "
                                         "inout uniform const layout flat smooth noperspective precision highp mediump "
                                         "lowp invariant centroid attribute varying")
                                     .split(' ');
    const QStringList functions = QString("radians degrees sin cos tan asin acos atan sinh cosh tanh pow exp log exp2 log2 "
                                          "sqrt inversesqrt abs sign floor trunc round ceil fract mod modf min max clamp mix "
                                          "step smoothstep isnan isinf length distance dot cross normalize faceforward "
                                          "reflect refract matrixCompMult transpose determinant inverse lessThan greaterThan "
                                          "equal notEqual any all not texture textureLod textureSize texelFetch dFdx dFdy fwidth")
                                      .split(' ');
    const QStringList builtins = QString("gl_FragCoord gl_FrontFacing gl_PointCoord gl_FragDepth gl_Position gl_VertexID "
                                         "gl_InstanceID main TIME RENDERSIZE isf_FragNormCoord PASSINDEX inputImage")
                                     .split(' ');
    return {{"Types", QColor(80, 200, 255), types},
            {"ControlStructures", QColor(255, 140, 0), keywords},
            {"Functions", QColor(120, 220, 120), functions},
            {"Builtins", QColor(220, 120, 220), builtins}};
}

// Six opening lines, then body lines up to lines - 2, then two closing lines: shader(5000) gives 6
// + 4992 + 2 = 5000. Below 8 the loop adds nothing and the result is still 8 lines.
QString shader(int lines)
{
    const QStringList body = {
        "    vec2 uv%1 = isf_FragNormCoord * RENDERSIZE / max(RENDERSIZE.x, 1.0);",
        "    float d%1 = length(uv - vec2(0.5)) + sin(TIME * 0.%1) * 0.1;",
        "    if (d%1 > 0.25) { col.rgb = mix(col.rgb, vec3(fract(d%1)), 0.5); } else { col.a *= 0.9; }",
        "    for (int i = 0; i < 4; i++) col += texture(inputImage, uv + float(i) * 0.01) * 0.25;",
        "    // accumulate layer %1 with a soft edge and gamma",
        "    col = clamp(pow(col, vec4(1.0 / 2.2)), 0.0, 1.0) * smoothstep(0.0, 1.0, d%1);",
    };
    QStringList out = {"#version 330 core", "uniform sampler2D inputImage;", "uniform float TIME;", "out vec4 fragColor;",
                       "void main() {", "    vec4 col = vec4(0.0);"};
    // Cycles through the six shapes and numbers them: i = 1234 takes body[4] and writes
    // "accumulate layer 234". replace() leaves a shape without %1 as it is, where arg() would warn
    // about the missing marker.
    for (int i = 0; out.size() < lines - 2; ++i)
        out.append(QString(body[i % body.size()]).replace(QLatin1String("%1"), QString::number(i % 1000)));
    out.append("    fragColor = col;");
    out.append("}");
    return out.join('\n');
}

// The baseline's colouring: one hash lookup per word and no state carried from block to block, so
// an ordinary keystroke recolours only the block it falls in.
class WordHighlighter : public QSyntaxHighlighter {
public:
    // The document becomes the parent and deletes the highlighter. A word listed in two styles
    // would keep the format of the later one, since insert() replaces.
    WordHighlighter(QTextDocument* doc, const QList<Style>& styles) : QSyntaxHighlighter(doc)
    {
        for (const Style& s : styles) {
            QTextCharFormat f;
            f.setForeground(s.color);
            for (const QString& w : s.words)
                formats_.insert(w, f);
        }
    }

protected:
    // Splits the block into runs of word characters and looks up each run whole, so "mix" is
    // coloured but the same letters inside a longer word are not. The character test is
    // EditorTextView's own. Words inside shader comments are coloured too, as nothing here tracks
    // comments.
    void highlightBlock(const QString& text) override
    {
        const int n = int(text.size());
        int i = 0;
        while (i < n) {
            if (!EditorTextView::isWordCharacter(text.at(i))) {
                ++i;
                continue;
            }
            // The character at i has passed the test already. The run is [i, j) and stops at the
            // first other character or at the end of the block.
            int j = i + 1;
            while (j < n && EditorTextView::isWordCharacter(text.at(j)))
                ++j;
            // fromRawData() wraps the characters without copying, which spares an allocation per
            // word. The key points into text, so it may serve for this lookup but must not be
            // stored.
            const auto it = formats_.constFind(QString::fromRawData(text.constData() + i, j - i));
            if (it != formats_.constEnd())
                setFormat(i, j - i, *it);
            // j is at least i + 1, so the scan moves on whether or not the word was found.
            i = j;
        }
    }

private:
    QHash<QString, QTextCharFormat> formats_;
};

// 30 characters, typed round and round. The final space keeps the last word of one round apart
// from the "if" of the next, and "if", "return" and "mix" are styled words, so colours change
// while typing.
const QString kTyped = QStringLiteral("if (x) return mix(a, b, 0.5); ");

// Non-space characters all go out as Key_A, because the inserted character comes from the event's
// text and not from the key code. sendEvent() is synchronous: the edit is done when it returns,
// and the events can live on the stack.
void typeOne(QWidget* view, QChar c)
{
    const int key = c == QLatin1Char(' ') ? Qt::Key_Space : Qt::Key_A;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
    QApplication::sendEvent(view, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
    QApplication::sendEvent(view, &release);
}

// Seconds for `count` keystrokes, the view painted after each.
template <class View>
double typeInto(View* view, int count, int& typed, const std::function<void()>& after = {})
{
    // typed belongs to the caller and runs on between calls, so a batch of 25 is followed by one
    // starting at character 25 of kTyped and not at its beginning.
    const auto t0 = Clock::now();
    for (int i = 0; i < count; ++i, ++typed) {
        typeOne(view, kTyped.at(typed % kTyped.size()));
        if (after)
            after();
        // Runs work the view has posted for later, so that it counts towards this keystroke.
        // repaint() then paints at once, where update() would only queue a paint that could merge
        // with others.
        QApplication::processEvents();
        view->viewport()->repaint();
    }
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Seconds for `count` keystrokes handled (edit, recolouring, layout of the line) but not painted.
template <class View>
double handleIn(View* view, int count, int& typed)
{
    const auto t0 = Clock::now();
    for (int i = 0; i < count; ++i, ++typed)
        typeOne(view, kTyped.at(typed % kTyped.size()));
    // The time is taken before the event loop runs, so queued painting stays out of the figure.
    // The loop then clears it, or it would fall into the next measurement.
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    QApplication::processEvents();
    return s;
}

template <class View>
void placeInMiddle(View* view)
{
    // Puts the cursor at the start of block blockCount / 2, block 2500 counted from zero in the
    // 5000-line text. Scrolling there matters: an edit outside the viewport would cost little to
    // paint.
    QTextCursor c = view->textCursor();
    c.setPosition(view->document()->findBlockByNumber(view->document()->blockCount() / 2).position());
    view->setTextCursor(c);
    view->ensureCursorVisible();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    PLExitWork::BeforeTheApplicationGoes exitWork;   // before the application object goes
    const BenchArgs args = benchArgs(argc, argv);
    const int keystrokes = int(args.number(0, 200));
    // Keystrokes per turn before the other editor takes over; the default 200 make eight rounds.
    const int batch = 25;
    const QString text = shader(5000);
    const QList<Style> all = styles();
    int words = 0;
    for (const Style& s : all)
        words += int(s.words.size());
    std::printf("baseline by hand: xvfb-run -a %s %d --baseline\n", argv[0], keystrokes);
    std::printf("shader: %d lines, %lld characters; %d styles, %d words; %d keystrokes in the middle\n", 5000,
                static_cast<long long>(text.size()), int(all.size()), words, keystrokes);

    QPlainTextEdit plain;
    plain.resize(900, 700);
    plain.setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 12));
    auto t0 = Clock::now();
    plain.setPlainText(text);
    // Attached after the text is set, so Qt queues the first colouring, which runs in
    // processEvents() below and counts as set-up time. The document owns the object, so it is not
    // deleted here.
    auto* highlighter = new WordHighlighter(plain.document(), all);
    plain.show();
    QApplication::processEvents();
    std::printf("plain: set up in %.1f ms\n", std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    placeInMiddle(&plain);

    // Leaves before our editor is created, so the baseline figure has no second editor in the
    // process.
    if (args.baselineOnly) {
        int typed = 0;
        const double s = typeInto(&plain, keystrokes, typed);
        std::printf("plain: %.3f ms a keystroke\n", s * 1000 / keystrokes);
        return 0;
    }

    EditorTextView ours;
    ours.resize(900, 700);
    ours.setDefaultTextColor(QColor(30, 30, 30));
    t0 = Clock::now();
    QList<EditorTextView::StylePtr> editorStyles;
    for (const Style& s : all)
        editorStyles.append(EditorTextStyle::createWithName(QString::fromLatin1(s.name), s.words, s.color, QColor()));
    ours.setStyles(editorStyles);
    ours.setPlainText(text);
    ours.show();
    QApplication::processEvents();
    std::printf("ours: set up in %.1f ms\n", std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    placeInMiddle(&ours);

    double oursSec = 0, plainSec = 0;
    // One counter per editor, carried through all the phases below. Both get equal batches, so
    // both type the same characters and their lines grow alike.
    int oursTyped = 0, plainTyped = 0;
    for (int done = 0; done < keystrokes; done += batch) {
        // The last round may be short: 60 keystrokes run as 25, 25 and 10, so the sums divide by
        // exactly keystrokes.
        const int n = std::min(batch, keystrokes - done);
        oursSec += typeInto(&ours, n, oursTyped);
        plainSec += typeInto(&plain, n, plainTyped);
    }
    const double oursMs = oursSec * 1000 / keystrokes, plainMs = plainSec * 1000 / keystrokes;
    std::printf("no errors: ours %.3f ms a keystroke, plain %.3f ms (QSyntaxHighlighter)\n", oursMs, plainMs);
    double oursHandled = 0, plainHandled = 0;
    for (int done = 0; done < keystrokes; done += batch) {
        const int n = std::min(batch, keystrokes - done);
        oursHandled += handleIn(&ours, n, oursTyped);
        plainHandled += handleIn(&plain, n, plainTyped);
    }
    std::printf("no errors, handling alone (not painted): ours %.3f ms a keystroke, plain %.3f ms\n",
                oursHandled * 1000 / keystrokes, plainHandled * 1000 / keystrokes);
    {
        // What a rich-text view costs by itself: a bare QTextEdit holding the same text.
        QTextEdit bare;
        // Unstyled, with a counter of its own from zero, and typed in one go without alternating.
        // The enclosing block destroys it before the error phase.
        bare.resize(900, 700);
        bare.setPlainText(text);
        bare.show();
        QApplication::processEvents();
        placeInMiddle(&bare);
        int typed = 0;
        const double s = handleIn(&bare, keystrokes, typed);
        std::printf("bare QTextEdit, handling alone: %.3f ms a keystroke\n", s * 1000 / keystrokes);
    }

    // One error on the line being typed into's neighbour: our editor recolours everything.
    const int line = ours.document()->findBlock(ours.textCursor().position()).blockNumber() - 1;
    // kTyped holds no line break, so the cursor is still in block 2500 and the marked one is 2499.
    // That is a "for" line of shader(), with its first "col" at index 32; column 0 is only the
    // fallback when the word is absent.
    const QString lineText = ours.document()->findBlockByNumber(line).text();
    const qsizetype at = lineText.indexOf(QStringLiteral("col"));
    ours.setErrors({EditorTextError::createWithLineNumber(line, at < 0 ? 0 : at, QStringLiteral("col"),
                                                          QStringLiteral("'col' : undeclared identifier"))});
    double oursErrSec = 0, plainErrSec = 0;
    for (int done = 0; done < keystrokes; done += batch) {
        const int n = std::min(batch, keystrokes - done);
        oursErrSec += typeInto(&ours, n, oursTyped);
        // The hook runs after the key events and before painting, inside the timed span, so the
        // rehighlight is charged to the keystroke. It comes on top of the block recolouring the
        // edit itself causes.
        plainErrSec += typeInto(&plain, n, plainTyped, [highlighter] { highlighter->rehighlight(); });
    }
    const double oursErrMs = oursErrSec * 1000 / keystrokes, plainErrMs = plainErrSec * 1000 / keystrokes;
    std::printf("one error: ours %.3f ms a keystroke (full recolouring), plain %.3f ms (rehighlight)\n", oursErrMs, plainErrMs);
    std::printf("ratio with the error: %.2f\n", oursErrMs / plainErrMs);
    // Printed last and taken from the first typing phase, painting included; 3 ms against 2 ms
    // would give 1.5. The ratio with the error has its own line above and does not enter this one.
    benchPrintRatio(oursMs / plainMs, "ours / plain, ms a keystroke without errors");
    return 0;
}
