/*
 * Builds a receipt as one column of widgets on white. First come the shop and title, centred, then
 * the date if there is one, then a rule. Each receipt line adds two rows: its name, clamped to two
 * lines, and its quantity with the line total. Another rule follows, then the totals. The
 * discount, VAT, method and customer rows appear only when they hold something, while the payable
 * total always appears, in a stronger font.
 */
#include "receipt_paper.h"

#include "format.h"
#include "ui/colors.h"
#include "ui/fit_line.h"
#include "ui/text.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {

// Used as the margin on all sides and subtracted twice from the width to get the text width.
constexpr int padding = 14;

// The text as it fits on at most two lines of the width, cut with an ellipsis after that.
QString twoLines(const QString &text, const QFont &font, int width)
{
    // Lays the text out at the given width and checks whether a third line would exist. Only then
    // is the text cut. The first line is kept as it wrapped, and everything from the start of the
    // second line is elided to one width, so the second line ends in an ellipsis.
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    first.setLineWidth(width);
    QTextLine second = layout.createLine();
    // A one-line text gives an invalid second line, and then no third line is looked for.
    if (second.isValid())
        second.setLineWidth(width);
    const bool more = second.isValid() && layout.createLine().isValid();
    layout.endLayout();
    if (!more)
        return text;
    const QString rest = text.mid(second.textStart());
    return text.left(second.textStart())
        + QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
}

QLabel *centred(const QString &text, const QFont &font, QRgb colour, const QString &key)
{
    auto *label = new QLabel(text);
    label->setObjectName(key);
    // Plain text stops a shop name or footer containing angle brackets from being read as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    label->setFont(font);
    setTextColour(label, QColor::fromRgb(colour));
    return label;
}

QFrame *rule()
{
    auto *line = new QFrame;
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;")
                            .arg(QColor::fromRgb(colors::outline).name(QColor::HexRgb)));
    return line;
}

// A label at the start side and its value at the end, the value shrinking to fit.
QWidget *row(const QString &label, const QString &value, const QFont &font, const QString &key)
{
    auto *row = new QWidget;
    row->setObjectName(key);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto *name = new QLabel(label);
    name->setTextFormat(Qt::PlainText);
    name->setFont(font);
    setTextColour(name, QColor::fromRgb(colors::ink));
    line->addWidget(name, 0);
    // Stretch 1 gives the value the rest of the row, so the label keeps its width and the value
    // shrinks to fit.
    line->addWidget(
        new FitLine({{value, font, QColor::fromRgb(colors::ink)}}, 0, FitLine::Anchor::end), 1);
    return row;
}

} // namespace

ReceiptPaper::ReceiptPaper(
    const ReceiptData &data, const QString &unit, const QString &footer, int width, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("receipt-paper"));
    setFixedWidth(width);
    const QFont body = textFont(12, 400);
    const QFont strong = textFont(13, 700);
    const QFont small = textFont(11, 400);
    const int inner = width - 2 * padding;

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(4);
    column->addWidget(centred(data.shop, textFont(15, 700), colors::ink, "paper-shop"));
    // A missing or empty number leaves the title alone; otherwise the number follows it in Persian
    // digits.
    const bool numbered = data.number && !data.number->isEmpty();
    column->addWidget(centred(
        numbered ? data.title + QLatin1Char(' ') + format::faDigits(*data.number) : data.title,
        small, colors::muted, "paper-title"));
    if (!data.date.isEmpty())
        column->addWidget(centred(format::faDigits(data.date), small, colors::muted, "paper-date"));
    column->addWidget(rule());

    for (const ReceiptLine &line : data.lines) {
        auto *name = new QLabel(twoLines(line.name, body, inner));
        name->setObjectName(QStringLiteral("paper-line-name"));
        name->setTextFormat(Qt::PlainText);
        name->setWordWrap(true);
        name->setFont(body);
        setTextColour(name, QColor::fromRgb(colors::ink));
        column->addWidget(name);
        const QString amount
            = (format::qty(line.qty) + QLatin1Char(' ') + line.unit.value_or(QString())).trimmed();
        column->addWidget(
            row(amount, format::money(line.total, unit, false), body, "paper-line-row"));
    }
    column->addWidget(rule());

    const auto money = [&unit](qint64 rials) { return format::money(rials, unit); };
    // A discount or VAT of zero or less gets no row.
    if (data.discount > 0)
        column->addWidget(
            row(QStringLiteral("تخفیف"), money(data.discount), body, "paper-discount"));
    if (data.vat > 0)
        column->addWidget(
            row(QStringLiteral("مالیات بر ارزش افزوده"), money(data.vat), body, "paper-vat"));
    column->addWidget(
        row(QStringLiteral("مبلغ قابل پرداخت"), money(data.total), strong, "paper-total"));
    if (data.method && !data.method->isEmpty())
        column->addWidget(row(QStringLiteral("روش دریافت"), *data.method, body, "paper-method"));
    if (data.customer && !data.customer->isEmpty())
        column->addWidget(row(QStringLiteral("مشتری"), *data.customer, body, "paper-customer"));
    // A footer made only of spaces adds nothing, not even the gap above it.
    const QString trimmed = footer.trimmed();
    if (!trimmed.isEmpty()) {
        column->addSpacing(6);
        column->addWidget(centred(trimmed, small, colors::muted, "paper-footer"));
    }
}

void ReceiptPaper::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), Qt::white);
}
