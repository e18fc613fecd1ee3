/*
 * Builds the roll-paper PDFs for a sale's receipt and for a shift report. RollDocument holds a
 * vertical cursor in device units. Its text, pair, rule and space calls lay out each block at once
 * and record where it goes, and pdf() then sizes one page to the cursor plus margins and paints
 * everything in a single pass. receiptPdf and shiftPdf issue those calls in reading order and end
 * with pdf(). drawerLines and noteLines add the shift log's drawer sections. Both documents take
 * their face from documentFamily, which throws DocumentError when either font resource fails to
 * register.
 */
#include "receipt.h"

#include "desktop/offline_lines.h"
#include "desktop/store.h"
#include "format.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

namespace {

// 72 points per inch over 25.4 mm per inch: 58 mm becomes about 164.4 points and 80 mm about
// 226.8.
constexpr qreal pointsPerMm = 72.0 / 25.4;
// Device units of the writer: fine enough that line breaks and widths do not snap.
constexpr int resolution = 1200;
// At 1200 dpi one point is about 16.67 device units; every position and width held by RollDocument
// is in these units, not points.
constexpr qreal unitsPerPoint = resolution / 72.0;

const QString regularFile = QStringLiteral(":/fonts/Vazirmatn-Regular.ttf");
const QString boldFile = QStringLiteral(":/fonts/Vazirmatn-Bold.ttf");

// Both faces are registered on first use and kept for the run; a face that failed is tried
// again by the next document.
QString documentFamily()
{
    // -1 means not yet registered, the same value addApplicationFont returns on failure, so a face
    // that failed is loaded again on the next call while a loaded one is kept.
    static int regular = -1;
    static int bold = -1;
    if (regular < 0)
        regular = QFontDatabase::addApplicationFont(regularFile);
    if (bold < 0)
        bold = QFontDatabase::addApplicationFont(boldFile);
    if (regular < 0 || bold < 0)
        throw DocumentError("the receipt fonts could not be loaded");
    // Read once, from the regular face, and only after both faces registered; later calls reuse
    // the name without touching the database.
    static const QString family = QFontDatabase::applicationFontFamilies(regular).value(0);
    return family;
}

enum class Side { start, end, centre };

// The sizes that change with the width of the roll.
struct Sizes
{
    qreal base;
    qreal shop;
    qreal payable;
    QString payableLabel;
};

// Only 58 selects the small sizes; 80 and any other value get the larger set, just as rollFormat
// treats anything but 58 as 80 mm.
Sizes sizesFor(int paper)
{
    if (paper == 58)
        return {8, 12, 10, QStringLiteral("قابل پرداخت")};
    return {9, 14, 12, QStringLiteral("مبلغ قابل پرداخت")};
}

// One column of right-to-left text on a roll page, laid out top to bottom and then written
// on a page exactly as tall as what was laid out.
class RollDocument
{
public:
    // m_buffer is declared before m_writer, so it exists when the writer is built on it. The
    // usable width on 80 mm paper is 226.8 - 2 × 11.34 = 204.1 points, about 3402 units.
    explicit RollDocument(int paper)
        : m_format(rollFormat(paper))
        , m_family(documentFamily())
        , m_writer(&m_buffer)
    {
        // The writer streams its PDF into this buffer, which must be open before painting starts
        // in pdf().
        m_buffer.open(QIODevice::WriteOnly);
        m_writer.setResolution(resolution);
        m_width
            = (m_format.width - m_format.margins.left() - m_format.margins.right()) * unitsPerPoint;
    }

    // A full-width block at x 0; the cursor drops by the height the text took after wrapping.
    void text(const QString &text, qreal size, bool bold, Side side)
    {
        m_y += place(text, size, bold, side, 0, m_width);
    }

    // The label at the start side and the value at the end side, free space between them.
    void pair(const QString &label, const QString &value, qreal size, bool strong = false)
    {
        // 6 points, 100 units, always kept between label and value.
        const qreal gap = 6 * unitsPerPoint;
        const qreal labelWidth = naturalWidth(label, size, strong);
        qreal valueWidth = naturalWidth(value, size, strong);
        // When both do not fit side by side, the value is capped at half the width and wraps
        // inside it. For example, with width 3402, label 2000 and value 1600, the sum 3700 is too
        // wide, so the value box becomes 1701 and the label box 3402 - 1701 - 100 = 1601.
        if (labelWidth + gap + valueWidth > m_width)
            valueWidth = std::min(valueWidth, m_width / 2);
        const qreal startWidth = m_width - valueWidth - gap;
        // The label box starts at x = valueWidth + gap, to the right of the value, because start
        // is the right edge on this right-to-left page.
        const qreal labelHeight
            = place(label, size, strong, Side::start, m_width - startWidth, startWidth);
        const qreal valueHeight = place(value, size, strong, Side::end, 0, valueWidth);
        // Both boxes share the same top, so the row is as tall as the taller one, and a wrapped
        // label or value pushes the next row fully below it.
        m_y += std::max(labelHeight, valueHeight);
    }

    // A dashed line across the page: 0.6 points thick, 3 on and 3 off, in a band 1 point
    // high with 4 points above and below.
    void rule()
    {
        // The line sits at the middle of the 1-point band, 4 + 0.5 points below the cursor. Rules
        // are painted after all text, in pdf().
        m_rules.push_back(m_y + 4.5 * unitsPerPoint);
        m_y += 9 * unitsPerPoint;
    }

    void space(qreal points) { m_y += points * unitsPerPoint; }

    // Meant to be called once, after all content: the page height is only known now. The layouts
    // were already made against m_writer, so their metrics match the painted output.
    QByteArray pdf()
    {
        // For example, a cursor of 5000 units is 300 points, and adding the 11.34-point top and
        // 22.68-point bottom margins gives a page 334.0 points tall.
        const qreal height
            = m_y / unitsPerPoint + m_format.margins.top() + m_format.margins.bottom();
        const QPageSize page(
            QSizeF(m_format.width, height), QPageSize::Point, QString(), QPageSize::ExactMatch);
        m_writer.setPageLayout(
            QPageLayout(page, QPageLayout::Portrait, m_format.margins, QPageLayout::Point));
        QPainter painter(&m_writer);
        painter.setPen(Qt::black);
        // Painting starts inside the page margins, so positions gathered from zero need no margin
        // offset.
        for (const Placed &placed : m_placed)
            placed.layout->draw(&painter, placed.at);
        QPen dashes(Qt::black, 0.6 * unitsPerPoint);
        dashes.setCapStyle(Qt::FlatCap);
        // QPen measures dashes in pen widths: 3 / 0.6 = 5 widths of 0.6 points each gives 3 points
        // on and 3 off.
        dashes.setDashPattern({3 / 0.6, 3 / 0.6}); // in pen widths
        painter.setPen(dashes);
        for (const qreal y : m_rules)
            painter.drawLine(QPointF(0, y), QPointF(m_width, y));
        painter.end();
        // The buffer holds the complete PDF only after painter.end() has finished the document.
        return m_buffer.data();
    }

private:
    // QTextLayout cannot be copied; holding it by unique_ptr lets the vector grow by moving
    // pointers while each layout stays alive until pdf() draws it.
    struct Placed
    {
        std::unique_ptr<QTextLayout> layout;
        QPointF at;
    };

    QFont font(qreal size, bool bold) const
    {
        QFont font(m_family);
        font.setPointSizeF(size);
        font.setWeight(bold ? QFont::Bold : QFont::Normal);
        // Unhinted glyphs keep widths measured by naturalWidth the same as those used by place at
        // this resolution.
        font.setHintingPreference(QFont::PreferNoHinting);
        return font;
    }

    static QString shown(QString text)
    {
        // A newline becomes a Unicode line separator, so the text starts a new line inside one
        // layout instead of needing a separate block.
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        return text;
    }

    // Lays the text out with a width of 1e9 units, so only explicit line separators break it, and
    // returns the widest line rounded up; pair uses this to size its boxes.
    qreal naturalWidth(const QString &text, qreal size, bool bold)
    {
        QTextLayout layout(shown(text), font(size, bold), &m_writer);
        layout.setTextOption(option(Side::start));
        layout.beginLayout();
        qreal width = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(1e9);
            width = std::max(width, line.naturalTextWidth());
        }
        layout.endLayout();
        return std::ceil(width);
    }

    static QTextOption option(Side side)
    {
        QTextOption option;
        // Right-to-left base direction for every block. With AlignAbsolute, Right and Left mean
        // physical edges: start is the right edge, end the left, and centre is plain horizontal
        // centring.
        option.setTextDirection(Qt::RightToLeft);
        // A word longer than its box is broken mid-word rather than running past the box edge.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        switch (side) {
        case Side::start:
            option.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
            break;
        case Side::end:
            option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
            break;
        case Side::centre:
            option.setAlignment(Qt::AlignHCenter);
            break;
        }
        return option;
    }

    // Lays the text out in a box of the given width at x, from the current line; the height.
    qreal place(const QString &text, qreal size, bool bold, Side side, qreal x, qreal width)
    {
        // place does not move the cursor; its callers add the returned height, which lets pair
        // place two boxes at the same top.
        auto layout = std::make_unique<QTextLayout>(shown(text), font(size, bold), &m_writer);
        layout->setTextOption(option(side));
        layout->beginLayout();
        qreal height = 0;
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(width);
            // Lines stack from the layout's own top; the whole layout is later drawn at (x, m_y)
            // as it was when placed.
            line.setPosition(QPointF(0, height));
            height += line.height();
        }
        layout->endLayout();
        m_placed.push_back({std::move(layout), QPointF(x, m_y)});
        return height;
    }

    RollFormat m_format;
    QString m_family;
    QBuffer m_buffer;
    QPdfWriter m_writer;
    qreal m_width = 0;
    qreal m_y = 0;
    std::vector<Placed> m_placed;
    std::vector<qreal> m_rules;
};

// An absent value and an empty string both count as not given, so neither prints a row.
bool given(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

// Known DrawerOpening reason codes get printed wording; any other reason is printed as stored.
QString openingReason(const QString &reason)
{
    if (reason == DrawerOpening::cashSale)
        return QStringLiteral("فروش نقدی");
    if (reason == DrawerOpening::cashBack)
        return QStringLiteral("دریافت یا پرداخت نقدی");
    if (reason == DrawerOpening::move)
        return QStringLiteral("ورود و خروج پول");
    if (reason == DrawerOpening::key)
        return QStringLiteral("با کلید F7");
    return reason;
}

void noteLines(RollDocument &doc, const QString &title, const std::vector<NoteCount> &counts,
    const QString &unit, qreal base)
{
    // An empty count prints nothing, not even its title.
    if (counts.empty())
        return;
    doc.text(title, base, true, Side::start);
    for (const NoteCount &note : counts) {
        qint64 worth = 0;
        // On overflow the row shows the largest qint64 instead of a wrapped, possibly negative
        // product.
        if (__builtin_mul_overflow(note.rial, note.count, &worth))
            worth = std::numeric_limits<qint64>::max();
        doc.pair(format::money(note.rial, unit, false) + QStringLiteral(" × ")
                + format::groupDigits(note.count),
            format::money(worth, unit), base - 1);
    }
    doc.pair(QStringLiteral("جمع"), format::money(countedSum(counts), unit), base, true);
}

// Cash put in and taken out by hand, the drawer's openings and the counts by note.
void drawerLines(RollDocument &doc, const ShiftLog &log, const QString &unit, qreal base)
{
    // A log with no moves, openings or counts adds nothing at all, including the closing rule.
    const bool any = !log.moves().empty() || !log.openings().empty() || !log.openCount().empty()
        || !log.closeCount().empty();
    if (!any)
        return;
    if (!log.moves().empty()) {
        doc.text(QStringLiteral("ورود و خروج پول"), base, true, Side::start);
        for (const DrawerMove &move : log.moves()) {
            // A positive amount is money in. Zero or negative is shown as out with its magnitude
            // through clampedMinus(0, rial): -50000 prints as out 50000.
            const bool in = move.rial > 0;
            QString who = format::faDigits(format::clock(move.at.time()));
            if (!move.user.isEmpty())
                who += QStringLiteral(" · ") + move.user;
            doc.pair(who + QStringLiteral(" · ") + move.reason,
                (in ? QStringLiteral("ورود ") : QStringLiteral("خروج "))
                    + format::money(in ? move.rial : format::clampedMinus(0, move.rial), unit),
                base - 1);
        }
    }
    if (!log.openings().empty()) {
        doc.pair(QStringLiteral("باز شدن کشو"),
            QStringLiteral("%1 بار").arg(format::groupDigits(qint64(log.openings().size()))), base,
            true);
        // Reasons are counted in order of first appearance, not sorted, and each reason gets one
        // row under the total.
        std::vector<std::pair<QString, qint64>> byReason;
        for (const DrawerOpening &opening : log.openings()) {
            auto found = std::find_if(byReason.begin(), byReason.end(),
                [&opening](const auto &known) { return known.first == opening.reason; });
            if (found == byReason.end())
                byReason.emplace_back(opening.reason, 1);
            else
                ++found->second;
        }
        for (const auto &[reason, count] : byReason)
            doc.pair(openingReason(reason),
                QStringLiteral("%1 بار").arg(format::groupDigits(count)), base - 1);
    }
    noteLines(doc, QStringLiteral("شمارش اول نوبت"), log.openCount(), unit, base);
    noteLines(doc, QStringLiteral("شمارش آخر نوبت"), log.closeCount(), unit, base);
    doc.rule();
}

} // namespace

// Any value but 58 gives 80 mm paper. Sides and top are 4 mm (11.34 points) and the bottom is 8 mm
// (22.68 points); the height is left to the content.
RollFormat rollFormat(int paper)
{
    const qreal width = (paper == 58 ? 58 : 80) * pointsPerMm;
    const qreal side = 4 * pointsPerMm;
    return {width, QMarginsF(side, 4 * pointsPerMm, side, 8 * pointsPerMm)};
}

QByteArray receiptPdf(const ReceiptData &data, const TillSettings &settings, const QString &unit)
{
    const Sizes sizes = sizesFor(settings.paper);
    const qreal base = sizes.base;
    const qreal small = base - 1;
    const auto money = [&unit](qint64 rials) { return format::money(rials, unit); };
    RollDocument doc(settings.paper);

    doc.text(data.shop, sizes.shop, true, Side::centre);
    doc.space(2);
    // The number is appended only when present and non-empty; otherwise the title stands alone.
    doc.text(given(data.number) ? data.title + QLatin1Char(' ') + format::faDigits(*data.number)
                                : data.title,
        base, false, Side::centre);
    if (!data.date.isEmpty())
        doc.text(format::faDigits(data.date), small, false, Side::centre);
    if (data.voided)
        doc.text(ReceiptData::voidedHeading, base, true, Side::centre);
    if (data.reprint)
        doc.text(QStringLiteral("چاپ مجدد"), small, false, Side::centre);
    doc.rule();

    for (const ReceiptLine &line : data.lines) {
        doc.text(line.name, base, false, Side::start);
        const QString amount
            = (format::qty(line.qty) + QLatin1Char(' ') + line.unit.value_or(QString())).trimmed();
        doc.pair(amount, format::money(line.total, unit, false), base);
        doc.space(3);
    }
    doc.rule();

    // The subtotal row appears only when a discount or tax row follows it; otherwise the payable
    // row alone carries the amount.
    if (data.discount > 0 || data.vat > 0)
        doc.pair(QStringLiteral("جمع کالاها"), money(data.subtotal), base);
    if (data.discount > 0)
        doc.pair(QStringLiteral("تخفیف"), money(data.discount), base);
    if (data.vat > 0)
        doc.pair(QStringLiteral("مالیات بر ارزش افزوده"), money(data.vat), base);
    doc.space(2);
    doc.pair(sizes.payableLabel, money(data.total), sizes.payable, true);
    // Change is shown only with the setting on, a tendered amount known and covering the total.
    // For example, 500000 tendered against 420000 shows 80000 through moneyBetween.
    if (settings.showChange && data.tendered && *data.tendered >= data.total) {
        doc.space(2);
        doc.pair(QStringLiteral("دریافتی از مشتری"), money(*data.tendered), base);
        doc.pair(QStringLiteral("باقی پول مشتری"),
            format::moneyBetween(*data.tendered, data.total, unit), base);
    }
    doc.rule();

    if (given(data.method))
        doc.pair(QStringLiteral("روش دریافت"), *data.method, small);
    if (given(data.customer))
        doc.pair(QStringLiteral("مشتری"), *data.customer, small);
    if (given(data.cashier))
        doc.pair(QStringLiteral("صندوق‌دار"), *data.cashier, small);
    // Trimmed first, so a footer of only spaces or newlines prints nothing.
    const QString footer = settings.footer.trimmed();
    if (!footer.isEmpty()) {
        doc.space(6);
        doc.text(footer, small, false, Side::centre);
    }
    if (data.provisional) {
        doc.space(6);
        doc.text(ReceiptData::provisionalNote, small, true, Side::centre);
    }
    return doc.pdf();
}

QByteArray shiftPdf(const ShiftLog &log, const TillSettings &settings, const QString &unit,
    const std::optional<QString> &cashier, std::optional<qint64> counted, const QString &from,
    const QString &to, const QString &shop)
{
    // Only the base size follows the paper width here; the shop name has a fixed size of 13.
    const qreal base = sizesFor(settings.paper).base;
    const auto money = [&unit](qint64 rials) { return format::money(rials, unit); };
    RollDocument doc(settings.paper);

    doc.text(shop, 13, true, Side::centre);
    doc.text(QStringLiteral("گزارش نوبت"), base + 1, false, Side::centre);
    doc.text(from + QStringLiteral(" — ") + to, base - 1, false, Side::centre);
    if (given(cashier))
        doc.text(*cashier, base - 1, false, Side::centre);
    doc.rule();
    doc.pair(QStringLiteral("فروش این نوبت"), money(log.total()), base + 1, true);
    doc.pair(QStringLiteral("تعداد فاکتور"), format::groupDigits(qint64(log.sales().size())), base);
    doc.rule();
    for (const MethodTotal &method : log.byMethod())
        doc.pair(method.label + QStringLiteral(" (") + format::groupDigits(method.count)
                + QLatin1Char(')'),
            money(method.total), base);
    doc.rule();
    doc.pair(QStringLiteral("موجودی اول نوبت"), money(log.floatRial()), base);
    doc.pair(QStringLiteral("فروش نقدی"), money(log.cashSales()), base);
    if (log.movedIn() > 0)
        doc.pair(QStringLiteral("ورود دستی پول"), money(log.movedIn()), base);
    if (log.movedOut() > 0)
        doc.pair(QStringLiteral("خروج دستی پول"), money(log.movedOut()), base);
    doc.pair(QStringLiteral("نقدی که باید در کشو باشد"), money(log.expectedCash()), base + 1, true);
    if (counted) {
        doc.pair(QStringLiteral("شمارش شما"), money(*counted), base);
        // Counted minus expected, through clampedMinus: 1,000,000 counted against 1,050,000
        // expected prints -50,000.
        doc.pair(QStringLiteral("اختلاف"),
            money(format::clampedMinus(*counted, log.expectedCash())), base, true);
    }
    if (!log.moves().empty())
        doc.text(
            QStringLiteral("ورود و خروج دستی پول را سرور نمی‌داند؛ "
                           "اختلاف با حساب سرور از همین است."),
            base - 1.5, false, Side::centre);
    doc.rule();
    drawerLines(doc, log, unit, base);
    // The section and its rule appear only when offlineSaleLines returns rows; the initializer
    // keeps the result scoped to this block.
    if (const auto offline = offlineSaleLines(log, unit); !offline.isEmpty()) {
        doc.text(
            QStringLiteral("فروش‌های بدون اینترنت"), base, true, Side::start);
        for (const auto &[label, value] : offline)
            doc.pair(label, value, base - 1);
        doc.rule();
    }
    // clang-format 14 miscounts the width of Persian text and splits it anew on every run.
    // clang-format off
    doc.text(QStringLiteral("این گزارش فقط فروش‌هایی است که از همین برنامه ثبت شده. "
                            "مرجوعی‌ها و فروش از پنل یا گوشی در آن نیست."),
        base - 1.5, false, Side::centre);
    // clang-format on
    return doc.pdf();
}
