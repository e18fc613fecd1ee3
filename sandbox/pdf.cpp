/*
 * Draws an invoice JSON as an A4 PDF held in memory, using QPdfWriter and QPainter. Page keeps a
 * vertical cursor in device pixels at 300 dpi. Callers set a line height, draw cells on the
 * current line, advance, and call next when fits reports no room. g_family is set by loadPdfFont
 * and read on every font change, falling back to DejaVu Sans when it is empty. Amounts arrive in
 * rial, are shown in toman unless the unit is "rial", are grouped by thousands and use Persian
 * digits.
 */
#include "pdf.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextOption>

#include <cmath>

namespace sandbox {

namespace {

// Stays empty until loadPdfFont finds a family name.
QString g_family;

QString fa(const std::string &text)
{
    return QString::fromStdString(faDigits(text));
}

// Toman is rial divided by 10, rounded half away from zero: 12,345 rial gives 1,235. Grouping puts
// a separator where the number of digits left is a multiple of 3, so "1234567" becomes 1٬234٬567.
// A negative value gets a minus sign in front.
QString money(std::int64_t rial, const std::string &unit)
{
    const bool toman = unit != "rial";
    const std::int64_t value
        = toman ? static_cast<std::int64_t>(std::llround(static_cast<double>(rial) / 10.0)) : rial;
    std::string digits = std::to_string(value < 0 ? -value : value);
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += "٬";
        grouped += digits[i];
    }
    return (value < 0 ? QStringLiteral("−") : QString()) + fa(grouped);
}

// Non-string values are drawn as their JSON text, so the number 12 shows as "12"; null draws
// nothing.
QString text(const json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_null())
        return {};
    return QString::fromStdString(value.dump());
}

// The quantity is drawn as its JSON text in Persian digits, so 2.5 stays 2.5; null shows as 0.
QString qty(const json &value)
{
    return fa(value.is_null() ? std::string("0") : value.dump());
}

class Page
{
public:
    // Size comes from the printable rectangle at the writer's resolution; m_mm is pixels per
    // millimetre, 300 / 25.4 ≈ 11.81.
    Page(QPdfWriter &writer, QPainter &painter)
        : m_writer(writer)
        , m_p(painter)
    {
        const QRect area = writer.pageLayout().paintRectPixels(writer.resolution());
        m_width = area.width();
        m_height = area.height();
        m_mm = writer.resolution() / 25.4;
    }

    int width() const { return m_width; }
    double mm(double v) const { return v * m_mm; }

    void font(double points, bool bold = false)
    {
        QFont f(g_family.isEmpty() ? QStringLiteral("DejaVu Sans") : g_family);
        f.setPointSizeF(points);
        f.setBold(bold);
        m_p.setFont(f);
    }

    // Right-to-left text in a box [x, x + w) of the current line.
    void cell(double x, double w, const QString &s, Qt::Alignment align = Qt::AlignRight)
    {
        // AlignAbsolute makes left and right mean the physical sides even though the text
        // direction is right-to-left.
        QTextOption option(align | Qt::AlignAbsolute | Qt::AlignVCenter);
        option.setTextDirection(Qt::RightToLeft);
        option.setWrapMode(QTextOption::NoWrap);
        m_p.drawText(QRectF(x, m_y, w, m_line), s, option);
    }

    void line(double height) { m_line = height; }
    void advance() { m_y += m_line; }
    void rule() { m_p.drawLine(QPointF(0, m_y), QPointF(m_width, m_y)); }
    // True when a line of the given height still fits above the bottom of the printable area.
    bool fits(double height) const { return m_y + height <= m_height; }
    // Starts a new page with the cursor back at the top; the font and line height carry over.
    void next()
    {
        m_writer.newPage();
        m_y = 0;
    }

private:
    QPdfWriter &m_writer;
    QPainter &m_p;
    int m_width = 0;
    int m_height = 0;
    double m_mm = 1;
    double m_y = 0;
    double m_line = 0;
};

} // namespace

void loadPdfFont()
{
    // Only the regular file's family is used; the bold file is added alongside it so that the same
    // family has a bold face.
    const int id = QFontDatabase::addApplicationFont(
        QStringLiteral(ZELVORA_FONT_DIR "/Vazirmatn-Regular.ttf"));
    QFontDatabase::addApplicationFont(QStringLiteral(ZELVORA_FONT_DIR "/Vazirmatn-Bold.ttf"));
    if (id >= 0) {
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty())
            g_family = families.first();
    }
}

std::string renderInvoicePdf(const json &doc)
{
    const json &inv = doc["invoice"];
    // The unit defaults to toman when the document gives none.
    const std::string unit = doc.value("unit", std::string("toman"));
    const QString unitWord = unit == "rial" ? QStringLiteral("ریال") : QStringLiteral("تومان");

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
        // The resolution is set before Page is built, because Page reads it to size the page and
        // millimetres.
        writer.setResolution(300);
        writer.setTitle(
            text(inv["type_label"]) + QLatin1Char(' ') + fa(text(inv["number"]).toStdString()));
        writer.setCreator(QStringLiteral("zelvora-sandbox"));

        QPainter painter(&writer);
        painter.setLayoutDirection(Qt::RightToLeft);
        Page page(writer, painter);
        const double w = page.width();

        page.font(18, true);
        page.line(page.mm(11));
        page.cell(0, w, QString::fromStdString(doc.value("shop", std::string())));
        page.advance();

        page.font(13, true);
        page.line(page.mm(8));
        QString title
            = text(inv["type_label"]) + QLatin1Char(' ') + fa(text(inv["number"]).toStdString());
        // A void invoice gets its status label appended to the title.
        if (inv.value("status", std::string()) == "void")
            title += QStringLiteral(" — ") + text(inv["status_label"]);
        page.cell(0, w, title);
        page.advance();

        page.font(10);
        page.line(page.mm(6));
        page.cell(0, w / 2, QStringLiteral("تاریخ: ") + fa(text(inv["date"]).toStdString()));
        const QString customer
            = inv["contact"].is_string() ? text(inv["contact"]) : QStringLiteral("مشتری متفرقه");
        page.cell(w / 2, w / 2, QStringLiteral("مشتری: ") + customer);
        page.advance();
        page.advance();

        // Columns from the right edge: row, goods, quantity, unit price, amount.
        const double cRow = page.mm(14), cQty = page.mm(25), cPrice = page.mm(35),
                     cTotal = page.mm(35);
        // The goods column takes the width left over: on A4 with 15 mm margins, 180 − 14 − 25 − 35
        // − 35 = 71 mm.
        const double cName = w - cRow - cQty - cPrice - cTotal;
        const auto row = [&](const QString &n, const QString &name, const QString &q,
                             const QString &price, const QString &total) {
            // Cells are placed from the right edge leftwards, with x moving left by each column's
            // width.
            double x = w - cRow;
            page.cell(x, cRow, n, Qt::AlignHCenter);
            x -= cName;
            page.cell(x, cName, name);
            x -= cQty;
            page.cell(x, cQty, q, Qt::AlignHCenter);
            x -= cPrice;
            page.cell(x, cPrice, price, Qt::AlignLeft);
            x -= cTotal;
            page.cell(x, cTotal, total, Qt::AlignLeft);
        };

        page.font(10, true);
        page.line(page.mm(8));
        page.rule();
        row(QStringLiteral("ردیف"), QStringLiteral("شرح کالا"), QStringLiteral("تعداد"),
            QStringLiteral("فی (") + unitWord + QLatin1Char(')'),
            QStringLiteral("مبلغ (") + unitWord + QLatin1Char(')'));
        page.advance();
        page.rule();

        page.font(10);
        int n = 0;
        for (const auto &line : inv["lines"]) {
            // The page-break check runs before each row; the column header is not repeated on a
            // new page.
            if (!page.fits(page.mm(8))) {
                page.next();
            }
            QString name = text(line["name"]);
            QString amount = qty(line["qty"]);
            if (line["unit"].is_string())
                amount += QLatin1Char(' ') + text(line["unit"]);
            row(fa(std::to_string(++n)), name, amount,
                money(line.value("unit_price_rial", std::int64_t(0)), unit),
                money(line.value("total_rial", std::int64_t(0)), unit));
            page.advance();
        }
        page.rule();
        page.advance();

        const json &totals = inv["totals"];
        // Each total puts its label in the rightmost 70 mm and the amount in a 50 mm box to its
        // left, breaking the page first if needed.
        const auto total = [&](const QString &label, std::int64_t rial, bool bold = false) {
            if (!page.fits(page.mm(8)))
                page.next();
            page.font(11, bold);
            page.cell(w - page.mm(70), page.mm(70), label);
            page.cell(w - page.mm(120), page.mm(50),
                money(rial, unit) + QLatin1Char(' ') + unitWord, Qt::AlignLeft);
            page.advance();
        };
        total(QStringLiteral("جمع کالاها"), totals.value("subtotal_rial", std::int64_t(0)));
        // Discount and VAT rows appear only when they are positive.
        if (totals.value("discount_rial", std::int64_t(0)) > 0)
            total(QStringLiteral("تخفیف"), totals.value("discount_rial", std::int64_t(0)));
        if (totals.value("vat_rial", std::int64_t(0)) > 0)
            total(
                QStringLiteral("مالیات بر ارزش افزوده"), totals.value("vat_rial", std::int64_t(0)));
        total(QStringLiteral("مبلغ قابل پرداخت"), inv.value("total_rial", std::int64_t(0)), true);
        total(QStringLiteral("پرداخت‌شده"), inv.value("paid_rial", std::int64_t(0)));
        total(QStringLiteral("مانده"), inv.value("remaining_rial", std::int64_t(0)));
        painter.end();
    }
    // By now the writer has finished, so the buffer holds the complete PDF bytes.
    return buffer.data().toStdString();
}

} // namespace sandbox
