#pragma once
// An ISF document read from its text: the JSON header in the leading comment (description,
// credit, categories, inputs, passes, imported images) and the GLSL body after it. Reading
// refuses, with one clear message, a missing or malformed header, an input without a usable
// name or of an unknown kind, a pass naming a missing target, a size expression that does
// not compile, names an unknown value or gives no finite size (a division by zero), and pass
// buffers beyond the pass budget (below) at a typical render size with the inputs at their
// defaults. An input value of the wrong type is ignored and named in warnings().
// Immutable once made; share it between threads.
#include "platform/foundation/PLError.h"
#include "platform/isf/ISFAttr.h"

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <span>
#include <vector>

class ExprtkExpression;

struct ISFPass {
    QString target;        // empty: the pass draws into the output only
    bool persistent = false;
    bool floatBuffer = false;
    QString widthExpr;     // empty: the render width; else an expression with $ names removed
    QString heightExpr;
};

struct ISFImported {
    QString name;
    QString path;   // absolute, resolved against the document's folder
};

class ISFMSLDoc {
public:
    static constexpr const char* errorDomain = "ISFMSLDoc";
    // Pass buffers are bounded: each side by the largest texture, and the buffers of one frame
    // together by kPassPixelFactor times the pixels of the render size.
    static constexpr int kLargestPassSide = 16384;
    static constexpr double kPassPixelFactor = 16.0;
    enum ErrorCode { Unreadable = 1, NoHeader, BadJSON, BadInput, UnknownInputType, BadPass, MissingTarget,
                     BadSizeExpression, BadImported };

    // Reads the file; nullptr with *error set when it cannot be read or is refused.
    static std::shared_ptr<const ISFMSLDoc> createWithURL(const QString& path, PLError* error = nullptr);
    // The header's description and categories only, refused only when there is no readable JSON
    // header: what a list of shaders shows without the full check createWithURL makes.
    struct Header {
        QString description;
        QStringList categories;
    };
    static std::optional<Header> readHeaderWithURL(const QString& path, PLError* error = nullptr);
    // Reads a document from text; `path` only resolves imported images and names the document.
    static std::shared_ptr<const ISFMSLDoc> createFromSource(const QByteArray& source, const QString& path,
                                                             PLError* error = nullptr);

    QString path() const { return path_; }
    QString isfDescription() const { return description_; }
    QString credit() const { return credit_; }
    QStringList categories() const { return categories_; }
    const QList<ISFAttr>& inputs() const { return inputs_; }
    const QList<ISFPass>& passes() const { return passes_; }
    const QList<ISFImported>& imported() const { return imported_; }
    // What the header gave with the wrong type and was ignored, one line each.
    const QStringList& warnings() const { return warnings_; }
    // The GLSL after the header, and the 1-based line of the file it starts on.
    const QByteArray& fragmentBody() const { return body_; }
    int bodyFirstLine() const { return bodyLine_; }
    // True when the document has an image input that takes an effect's frame.
    bool isFilter() const;

    // The names a size expression may use besides WIDTH and HEIGHT: the number-like inputs.
    static bool isSizeVariableType(ISFValType type);
    // The size of each pass at a render size: each side rounded, at least 1 and at most
    // largestSide (the device's; kLargestPassSide at most), the render's when its expression is
    // empty or gives no finite size. When the passes with a target ask for more than the budget
    // (never less than at the size the header was checked at), they shrink together to fit it.
    QList<QSize> passSizes(const QSize& render, const QList<ISFAttr>& inputs, int largestSide) const;
    // Whether some pass has a size expression (its sizes may then follow the inputs).
    bool hasSizeExpressions() const;
    // Evaluates a size expression; NaN when it does not compile or names something unknown.
    static double evaluateSizeExpression(const QString& expression, double width, double height,
                                         const QList<ISFAttr>& inputs);

private:
    friend class ISFPassSizer;
    // Each pass's side as `sideOf(pass, width?)` gives it, capped at `largest`, then the buffers
    // shrunk together to the budget.
    template <class SideOf>
    void passSizesFrom(const QSize& render, int largestSide, std::vector<QSize>& out, SideOf&& sideOf) const;

    ISFMSLDoc() = default;
    QString path_;
    QString description_;
    QString credit_;
    QStringList categories_;
    QList<ISFAttr> inputs_;
    QList<ISFPass> passes_;
    QList<ISFImported> imported_;
    QStringList warnings_;
    QByteArray body_;
    int bodyLine_ = 1;
};

// A document's pass sizes with its size expressions compiled once, so that a render working them
// out again (a new render size or input value) compiles and allocates nothing: the same sizes
// passSizes gives. Made where the document loads; used by one thread at a time after that.
class ISFPassSizer {
public:
    explicit ISFPassSizer(std::shared_ptr<const ISFMSLDoc> doc);
    ~ISFPassSizer();
    ISFPassSizer(const ISFPassSizer&) = delete;
    ISFPassSizer& operator=(const ISFPassSizer&) = delete;

    // `numbers` holds, by input of the document, the value a size expression reads of it (only
    // the number-like inputs are read); `out` is emptied first, its capacity kept.
    void sizesInto(const QSize& render, std::span<const double> numbers, int largestSide, std::vector<QSize>& out);

private:
    struct Side;
    const std::shared_ptr<const ISFMSLDoc> doc_;
    std::vector<Side> sides_;   // width then height, by pass
};
