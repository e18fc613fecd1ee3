/*
 * Shows the confirmation after a sale is recorded. It takes a SaleDone whose values are already
 * written out and shows a success icon, a title, the service's message when there is one, and
 * label and value rows for the number, the total and, when present, the remaining amount and the
 * change. How the dialog closes tells the caller what was chosen: next sale rejects, seeing the
 * invoice accepts, and printing runs the given action and leaves the dialog open. A provisional
 * sale gets the temporary-number label and no invoice button.
 */
#include "sale_done_dialog.h"

#include "ui/colors.h"
#include "ui/icon_tile.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/tone.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The label takes the spare width and the value hugs the trailing edge without wrapping, so a long
// number stays on one line; the key names the value label.
void addRow(QVBoxLayout *column, const QString &label, const QString &value, const QString &key,
    bool strong, QWidget *parent)
{
    auto *row = new QHBoxLayout;
    row->addWidget(textLabel(label, TextStyle::body, QColor::fromRgb(colors::muted), parent), 1);
    QLabel *shown
        = textLabel(value, strong ? TextStyle::strongBody : TextStyle::body, std::nullopt, parent);
    shown->setObjectName(key);
    shown->setWordWrap(false);
    shown->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    row->addWidget(shown);
    column->addLayout(row);
}

} // namespace

SaleDoneDialog::SaleDoneDialog(const SaleDone &done, std::function<void()> print, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("sale-done"));
    const QString title = QStringLiteral("فروش ثبت شد");
    setWindowTitle(title);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(28, 24, 28, 20);
    column->setSpacing(10);
    column->addWidget(new IconTile(QStringLiteral("check_circle"), Tone::success, 56, false, this),
        0, Qt::AlignHCenter);
    QLabel *heading = textLabel(title, TextStyle::title, std::nullopt, this);
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    if (!done.message.isEmpty()) {
        QLabel *message
            = textLabel(done.message, TextStyle::body, QColor::fromRgb(colors::muted), this);
        message->setObjectName(QStringLiteral("sale-message"));
        message->setAlignment(Qt::AlignCenter);
        column->addWidget(message);
    }
    column->addSpacing(6);
    // A provisional sale has only a temporary number, so its row is labelled as a temporary
    // receipt.
    addRow(column,
        done.provisional ? QStringLiteral("شمارهٔ رسید موقت") : QStringLiteral("شمارهٔ فاکتور"),
        done.number, numberKey, false, this);
    addRow(column, QStringLiteral("مبلغ قابل پرداخت"), done.total, totalKey, true, this);
    if (done.remaining)
        addRow(column, QStringLiteral("مانده"), *done.remaining, remainingKey, false, this);
    if (done.change)
        addRow(column, QStringLiteral("باقی پول مشتری"), *done.change, changeKey, true, this);
    column->addSpacing(8);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    // An empty action means no print button at all.
    if (print) {
        auto *again = new QPushButton(QStringLiteral("چاپ رسید"), this);
        again->setObjectName(printKey);
        again->setProperty("zvButton", buttonLook::outlined);
        // Without auto-default, an outlined button that gets the focus would take Enter away from
        // the next-sale button.
        again->setAutoDefault(false);
        connect(again, &QPushButton::clicked, this, std::move(print));
        buttons->addWidget(again);
    }
    buttons->addStretch(1);
    // A provisional sale has no invoice to open, so only a recorded one gets this button.
    if (!done.provisional) {
        auto *invoice = new QPushButton(QStringLiteral("دیدن فاکتور"), this);
        invoice->setObjectName(invoiceKey);
        invoice->setProperty("zvButton", buttonLook::outlined);
        invoice->setAutoDefault(false);
        // Accepted is the only result that means "open the invoice".
        connect(invoice, &QPushButton::clicked, this, &QDialog::accept);
        buttons->addWidget(invoice);
    }
    auto *next = new QPushButton(QStringLiteral("فروش بعدی"), this);
    next->setObjectName(nextKey);
    next->setProperty("zvButton", buttonLook::filled);
    next->setDefault(true);
    // Next sale, Esc and closing the window all give Rejected, so the caller treats them alike.
    connect(next, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(next);
    column->addLayout(buttons);
    setMinimumWidth(400);
    next->setFocus();
}
