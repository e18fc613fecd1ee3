#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QWidget>

// Runs of text on one baseline, in reading order, scaled down (never up) to fit the width and
// anchored at the start or the end side.
class FitLine : public QWidget
{
    Q_OBJECT
public:
    struct Run
    {
        QString text;
        QFont font;
        QColor colour;
    };
    enum class Anchor { start, end, centre };

    FitLine(QList<Run> runs, int gap, Anchor anchor, QWidget *parent = nullptr);

    QString text() const; // the runs joined by a space
    // Other runs in the same place.
    void setRuns(QList<Run> runs);
    qreal naturalWidth() const;
    qreal scale() const; // 1 when the runs fit

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<Run> m_runs;
    int m_gap;
    Anchor m_anchor;
};
