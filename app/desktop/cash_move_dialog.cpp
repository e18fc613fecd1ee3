/*
 * Builds a modal form for moving cash into or out of the drawer. It has two exclusive side
 * buttons, an amount field in the display unit, a required reason, an error line and the shared
 * dialog buttons. Cancel rejects. Apply runs _apply, which parses and checks the input. On a
 * problem it shows the first one found and moves focus to the field at fault; otherwise it stores
 * a signed amount and accepts. The caller reads rials() and reason() after acceptance.
 */
#include "cash_move_dialog.h"

#include "format.h"
#include "ui/amount_input_formatter.h"
#include "ui/colors.h"
#include "ui/dialog_buttons.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The reason field takes at most this many characters.
constexpr int reasonLimit = 120;

QPushButton *sideButton(const QString &text, const QString &key, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(key);
    button->setCheckable(true);
    button->setAutoDefault(false);
    button->setProperty("zvButton", buttonLook::outlined);
    button->setCursor(Qt::PointingHandCursor);
    // The side chosen is drawn filled.
    QObject::connect(button, &QPushButton::toggled, button, [button](bool on) {
        button->setProperty("zvButton", on ? buttonLook::filled : buttonLook::outlined);
        button->style()->unpolish(button);
        button->style()->polish(button);
    });
    return button;
}

} // namespace

CashMoveDialog::CashMoveDialog(QString unit, QWidget *parent)
    : QDialog(parent)
    , m_unit(std::move(unit))
{
    setObjectName(QStringLiteral("cash-move-dialog"));
    const QString title = QStringLiteral("ورود و خروج پول");
    setWindowTitle(title);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);
    column->addWidget(textLabel(title, TextStyle::title, std::nullopt, this));

    auto *sides = new QHBoxLayout;
    // A button group is exclusive by default, so once out is checked below exactly one side stays
    // checked.
    auto *group = new QButtonGroup(this);
    QPushButton *in = sideButton(QStringLiteral("گذاشتن پول در کشو"), inKey, this);
    auto *out = sideButton(QStringLiteral("برداشتن پول از کشو"), outKey, this);
    // Only the out button is kept; its checked state alone decides the sign in _apply.
    m_out = out;
    group->addButton(in);
    group->addButton(out);
    out->setChecked(true); // taking cash out for the bank or a purchase is the common case
    sides->addWidget(in, 1);
    sides->addWidget(out, 1);
    column->addLayout(sides);

    column->addWidget(textLabel(QStringLiteral("مبلغ"), TextStyle::small, std::nullopt, this));
    auto *field = new QHBoxLayout;
    m_amount = new QLineEdit(this);
    m_amount->setObjectName(amountKey);
    m_amount->setValidator(new AmountInputFormatter(m_amount));
    m_amount->setInputMethodHints(Qt::ImhDigitsOnly);
    field->addWidget(m_amount, 1);
    field->addWidget(
        textLabel(m_unit == format::toman ? QStringLiteral("تومان") : QStringLiteral("ریال"),
            TextStyle::body, std::nullopt, this));
    column->addLayout(field);

    column->addWidget(textLabel(QStringLiteral("دلیل"), TextStyle::small, std::nullopt, this));
    m_reason = new QLineEdit(this);
    m_reason->setObjectName(reasonKey);
    m_reason->setMaxLength(reasonLimit);
    m_reason->setPlaceholderText(QStringLiteral("مثلاً واریز به بانک، خرید لوازم"));
    column->addWidget(m_reason);

    m_error = textLabel({}, TextStyle::small, QColor::fromRgb(colors::danger), this);
    m_error->setObjectName(errorKey);
    m_error->hide();
    column->addWidget(m_error);

    const DialogButtons buttons
        = addDialogButtons(this, column, QStringLiteral("انصراف"), applyKey);
    buttons.apply->setText(QStringLiteral("ثبت"));
    connect(buttons.dismiss, &QPushButton::clicked, this, &QDialog::reject);
    connect(buttons.apply, &QPushButton::clicked, this, &CashMoveDialog::_apply);
    setMinimumWidth(400);
    m_amount->setFocus();
}

QString CashMoveDialog::reason() const
{
    // Whitespace is collapsed and trimmed, so a reason made only of spaces counts as empty.
    return m_reason->text().simplified();
}

void CashMoveDialog::_apply()
{
    const std::optional<qint64> amount = format::parseAmount(m_amount->text(), m_unit);
    QString problem;
    // The amount is checked first, and a zero or unparsable amount counts as missing. With both
    // missing, the amount's message shows and the amount field gets focus.
    if (!amount || *amount <= 0)
        problem = QStringLiteral("مبلغ را بنویسید.");
    else if (reason().isEmpty())
        problem = QStringLiteral(
            "دلیل را بنویسید؛ بدون دلیل ثبت نمی‌شود.");
    if (!problem.isEmpty()) {
        m_error->setText(problem);
        m_error->show();
        (amount && *amount > 0 ? m_reason : m_amount)->setFocus();
        return;
    }
    // Taking cash out gives a negative value: a parsed amount of 50000 taken out is stored as
    // −50000.
    m_rials = m_out->isChecked() ? -*amount : *amount;
    accept();
}
