// Feeds arbitrary text to the expression library: compile, evaluate with inputs, evaluate again
// after a recompile. Expressions arrive from project files and presets made elsewhere, so nothing
// in them may crash or hang the program.
#include "libs/expression/ExprtkExpression.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;   // longer texts only make ExprTk's own parse slower, not different
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto e = ExprtkExpression::createWithString(text);
    if (!e)
        return 0;
    double result = 0.0;
    QVariantMap in;
    if (const auto names = e->dependentVariables())
        for (const QString& name : *names)
            in.insert(name, 0.5);
    QVariantMap out;
    (void)e->evaluateTo(&result, &in, &out);
    e->setNeedsRecompile(true);
    (void)e->evaluateTo(&result);
    (void)e->errors();
    return 0;
}
