#pragma once

#include <QLabel>
#include <QSize>
#include <QString>
#include <QStringList>

class QPaintEvent;

// A label for names of any length, such as a project name. It never asks for more width than
// a few characters: with word wrap on, the text wraps (a word longer than a line breaks
// anywhere), and what does not fit into the label is cut short with "…". text() stays the
// whole text; the owner shows it as tool tip where it may be cut. Plain text only.
class ElidingLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ElidingLabel(QWidget *parent = nullptr);

    // Whether the text is cut short at the label's present size.
    bool isElided() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Lines
    {
        QStringList lines;
        bool elided = false;
    };

    QRect textRect() const;
    Lines linesFor(const QRect &rect) const;
};
