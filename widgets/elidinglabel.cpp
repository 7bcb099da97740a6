/*
 * Draws plain text on one or several lines and shortens what does not fit with an ellipsis. Both
 * paintEvent() and isElided() pass textRect() to linesFor(), so the reported state matches what is
 * painted. Nothing is cached: each call lays the text out again from the current text, font and
 * size.
 */
#include "widgets/elidinglabel.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <QTextOption>

namespace {

const QString ellipsis = QString(QChar(0x2026));

} // namespace

ElidingLabel::ElidingLabel(QWidget *parent)
    : QLabel(parent)
{
    // The text is measured and drawn as literal characters, so QLabel must not treat it as markup.
    setTextFormat(Qt::PlainText);
}

bool ElidingLabel::isElided() const
{
    return linesFor(textRect()).elided;
}

QSize ElidingLabel::minimumSizeHint() const
{
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins();
    const int extra = 2 * margin();
    // Asks for only three ellipsis widths and one line of height, whatever the text, so a layout
    // can shrink the label until it elides.
    return QSize(3 * metrics.horizontalAdvance(ellipsis) + margins.left() + margins.right() + extra,
                 metrics.height() + margins.top() + margins.bottom() + extra);
}

QRect ElidingLabel::textRect() const
{
    const int m = margin();
    return contentsRect().adjusted(m, m, -m, -m);
}

ElidingLabel::Lines ElidingLabel::linesFor(const QRect &rect) const
{
    const QFontMetrics metrics(font());
    const QString whole = text();
    const int width = qMax(1, rect.width());
    Lines result;

    if (!wordWrap()) {
        const QString shown = metrics.elidedText(whole, Qt::ElideRight, width);
        result.lines << shown;
        result.elided = shown != whole;
        return result;
    }

    // Only whole lines count, but at least one is kept: with a line spacing of 16, a height of 50
    // gives 3 lines and a height of 10 still gives 1.
    const int maxLines = qMax(1, rect.height() / qMax(1, metrics.lineSpacing()));
    QTextLayout layout(whole, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (result.lines.size() == maxLines - 1) {
            // The last line there is room for takes the rest of the text, cut short if need be.
            const QString rest = whole.mid(line.textStart()).simplified();
            const QString shown = metrics.elidedText(rest, Qt::ElideRight, width);
            result.lines << shown;
            // Compared with the simplified rest, not the raw text, so collapsed whitespace alone
            // does not count as elision.
            result.elided = shown != rest;
            break;
        }
        QString part = whole.mid(line.textStart(), line.textLength());
        while (!part.isEmpty() && part.back().isSpace())
            part.chop(1);
        result.lines << part;
    }
    layout.endLayout();
    return result;
}

void ElidingLabel::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    const QRect rect = textRect();
    const Lines shown = linesFor(rect);
    const QFontMetrics metrics(font());
    const int lineHeight = metrics.lineSpacing();
    const int total = int(shown.lines.size()) * lineHeight;

    int top = rect.top();
    const Qt::Alignment align = alignment();
    // The block is placed vertically here, with top alignment as the fallback. For a rect at 0
    // with height 50 and three lines of 16, total is 48, so top is 2 for bottom and 1 for centre.
    if (align & Qt::AlignBottom)
        top = rect.bottom() + 1 - total;
    else if (align & Qt::AlignVCenter)
        top = rect.top() + (rect.height() - total) / 2;

    const int horizontal = int(align & Qt::AlignHorizontal_Mask);
    for (const QString &line : shown.lines) {
        const QRect lineRect(rect.left(), top, rect.width(), lineHeight);
        style()->drawItemText(&painter, lineRect, horizontal | Qt::AlignVCenter | Qt::TextSingleLine,
                              palette(), isEnabled(), line, foregroundRole());
        top += lineHeight;
    }
}
