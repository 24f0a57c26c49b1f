// A real compiler's errors shown in the editor: glslangValidator compiles a broken fragment
// shader and its "ERROR: 0:LINE: 'symbol' : message" lines become the editor's errors.
#include "ui/controls/editor/EditorTextView.h"

#include "tests/EditorTestSupport.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// One error per line naming a symbol found in its line; lines are 1-based in the log.
QList<EditorTextView::ErrorPtr> errorsFromLog(const QString& log, const QString& source)
{
    // MultilineOption lets ^ and $ match at every line of the log. "ERROR: 0:6: 'abc' : some text"
    // gives 6, abc and "some text"; the lazy last group leaves trailing white space, a carriage
    // return included, out of the message.
    static const QRegularExpression line(QStringLiteral(R"(^ERROR: \d+:(\d+): '([^']*)' : (.*?)\s*$)"),
                                         QRegularExpression::MultilineOption);
    const QStringList sourceLines = source.split('\n');
    QList<EditorTextView::ErrorPtr> errors;
    for (auto it = line.globalMatch(log); it.hasNext();) {
        const auto m = it.next();
        const int number = m.captured(1).toInt() - 1;
        const QString symbol = m.captured(2);
        // An empty symbol has to be dropped here, since indexOf finds an empty string at index 0
        // and would place the error at the line's start.
        if (symbol.isEmpty() || number < 0 || number >= sourceLines.size())
            continue;
        // The log gives no column, so the first occurrence in the line is taken.
        const qsizetype index = sourceLines[number].indexOf(symbol);
        if (index < 0)
            continue;
        // The message group may match nothing, and the factory returns null for an empty
        // description.
        if (auto e = EditorTextError::createWithLineNumber(number, index, symbol, m.captured(3)))
            errors.append(e);
    }
    return errors;
}

} // namespace

TEST(EditorTextView, UnderlinesTheSymbolGlslangComplainsAbout)
{
    const QString validator = QStandardPaths::findExecutable("glslangValidator");
    // A missing compiler fails the test instead of skipping it.
    ASSERT_FALSE(validator.isEmpty()) << "glslangValidator is not on PATH (package glslang-tools)";
    const QString source = "#version 330 core\n"
                           "out vec4 fragColor;\n"
                           "uniform float level;\n"
                           "void main() {\n"
                           "    float g = level * 0.5;\n"
                           "    fragColor = vec4(g, brightnes, 0.0, 1.0);\n"
                           "}\n";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("broken.frag");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(source.toUtf8());
    // Closing flushes the buffered text to disk before the other process reads it.
    file.close();
    QProcess compiler;
    compiler.start(validator, {"-S", "frag", path});
    // False also when the process could not be started, not only after 30 seconds.
    ASSERT_TRUE(compiler.waitForFinished(30000));
    EXPECT_NE(compiler.exitCode(), 0);
    const QString log = QString::fromUtf8(compiler.readAllStandardOutput() + compiler.readAllStandardError());
    const auto errors = errorsFromLog(log, source);
    ASSERT_FALSE(errors.isEmpty()) << qPrintable(log);
    // The misspelt name is on the sixth line of the source, index 5 from 0.
    EXPECT_EQ(errors[0]->lineNumber(), 5);
    EXPECT_EQ(errors[0]->symbol(), "brightnes");

    EditorTextView view;
    view.setStyles({EditorTextStyle::createWithName("Types", QStringList{"float", "vec4", "void"}, Qt::blue, QColor())});
    view.setPlainText(source);
    view.setErrors(errors);
    const int at = int(source.indexOf("brightnes"));
    // Every position is checked, not just the nine letters of the symbol, so an underline that
    // runs over either end fails as well.
    for (int i = 0; i < source.size(); ++i)
        EXPECT_EQ(underlinedAt(view, i), i >= at && i < at + 9) << i;
    // The character after the last line break before the symbol is the first one of its line.
    const int lineStart = int(source.lastIndexOf('\n', at)) + 1;
    EXPECT_EQ(backgroundAt(view, lineStart), QColor::fromRgbF(1, 0, 0, 0.2f));
    // Four spaces, the nine letters of fragColor and " = " come before vec4, which makes 16. The
    // word colour has to survive the error's background.
    EXPECT_EQ(foregroundAt(view, lineStart + 16), QColor(Qt::blue));   // "vec4" on the error's line
}
