/*
 * Measures its runs at their own fonts, then paints them with one uniform scale below 1 when they
 * overflow, laid out from the start side in either direction. The size hint reports the natural
 * width and the tallest ascent plus the deepest descent; the minimum width is zero, so layouts may
 * squeeze the line and the scale takes up the difference.
 */
#include "fit_line.h"

#include <QFontMetricsF>
#include <QPainter>

FitLine::FitLine(QList<Run> runs, int gap, Anchor anchor, QWidget *parent)
    : QWidget(parent)
    , m_runs(std::move(runs))
    , m_gap(gap)
    , m_anchor(anchor)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void FitLine::setRuns(QList<Run> runs)
{
    m_runs = std::move(runs);
    updateGeometry();
    update();
}

QString FitLine::text() const
{
    QStringList parts;
    for (const Run &run : m_runs)
        parts << run.text;
    return parts.join(QLatin1Char(' '));
}

qreal FitLine::naturalWidth() const
{
    qreal width = 0;
    for (const Run &run : m_runs)
        width += QFontMetricsF(run.font).horizontalAdvance(run.text);
    // Gaps sit only between runs: three runs with gap 6 add 12; an empty list adds none rather
    // than -6.
    return width + m_gap * qMax<qsizetype>(0, m_runs.size() - 1);
}

qreal FitLine::scale() const
{
    const qreal natural = naturalWidth();
    // Example: a natural width of 300 in a widget 200 wide gives 0.667; an empty line (natural 0)
    // keeps 1 instead of dividing by zero.
    return natural <= width() || natural <= 0 ? 1.0 : width() / natural;
}

QSize FitLine::sizeHint() const
{
    qreal ascent = 0;
    qreal descent = 0;
    for (const Run &run : m_runs) {
        const QFontMetricsF metrics(run.font);
        ascent = qMax(ascent, metrics.ascent());
        descent = qMax(descent, metrics.descent());
    }
    return {qCeil(naturalWidth()), qCeil(ascent + descent)};
}

QSize FitLine::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

void FitLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    qreal ascent = 0;
    for (const Run &run : m_runs)
        ascent = qMax(ascent, QFontMetricsF(run.font).ascent());

    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal factor = scale();
    // The painted width after scaling; it equals width() whenever the runs overflow, so the anchor
    // only matters when there is room to spare.
    const qreal used = naturalWidth() * factor;
    // Where the first run starts, measured from the start side.
    qreal lead = 0;
    if (m_anchor == Anchor::end)
        lead = width() - used;
    else if (m_anchor == Anchor::centre)
        lead = (width() - used) / 2;

    // The origin sits on the baseline at the start edge of the first run; in right-to-left layouts
    // x then counts leftwards from width() - lead.
    painter.translate(rtl ? width() - lead : lead, ascent);
    painter.scale(factor, factor);
    qreal x = 0;
    for (const Run &run : m_runs) {
        const qreal advance = QFontMetricsF(run.font).horizontalAdvance(run.text);
        painter.setFont(run.font);
        painter.setPen(run.colour);
        // Text draws rightwards from its point, so in right-to-left each run is placed at -(x +
        // advance) to end at -x.
        painter.drawText(QPointF(rtl ? -(x + advance) : x, 0), run.text);
        x += advance + m_gap;
    }
}
