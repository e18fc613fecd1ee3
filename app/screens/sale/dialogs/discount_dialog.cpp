/*
 * Builds the discount dialog: two mode buttons (amount or percent), one input with a unit suffix,
 * an error line, and remove and apply buttons. Every change of mode, whether from a button, an
 * arrow key or a typed percent sign, goes through _setPercent, which keeps the checked state, the
 * button looks, the suffix and the focus in step. _answer checks the text only on apply, then
 * stores it as typed, together with the mode, before accepting. Esc rejects the dialog, so
 * answer() stays empty.
 */
#include "discount_dialog.h"

#include "format.h"
#include "ui/colors.h"
#include "ui/dialog_buttons.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

DiscountDialog::DiscountDialog(
    const QString &unit, bool percent, QWidget *parent, const QString &current)
    : QDialog(parent)
    , m_unit(unit)
    , m_unitWord(unit == format::toman ? QStringLiteral("تومان") : QStringLiteral("ریال"))
{
    setObjectName(QStringLiteral("discount-dialog"));
    setWindowTitle(QStringLiteral("تخفیف"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);
    column->addWidget(textLabel(QStringLiteral("تخفیف"), TextStyle::title, std::nullopt, this));

    auto *choice = new QHBoxLayout;
    choice->setSpacing(8);
    // An exclusive group by default, so only one mode button can stay checked.
    auto *group = new QButtonGroup(this);
    m_amountChoice = new QPushButton(QStringLiteral("مبلغ (%1)").arg(m_unitWord), this);
    m_amountChoice->setObjectName(amountKey);
    m_percentChoice = new QPushButton(QStringLiteral("درصد"), this);
    m_percentChoice->setObjectName(percentKey);
    for (QPushButton *button : {m_amountChoice, m_percentChoice}) {
        button->setCheckable(true);
        button->setAutoDefault(false);
        // A click on the mode leaves the typing where it was; the arrows switch it too.
        button->setFocusPolicy(Qt::NoFocus);
        button->setToolTip(QStringLiteral("↑ یا ↓ در خانهٔ مقدار"));
        button->setProperty("zvSize", "compact");
        group->addButton(button);
        choice->addWidget(button, 1);
    }
    connect(m_amountChoice, &QPushButton::clicked, this, [this] { _setPercent(false); });
    connect(m_percentChoice, &QPushButton::clicked, this, [this] { _setPercent(true); });
    column->addLayout(choice);

    auto *field = new QHBoxLayout;
    m_input = new QLineEdit(this);
    m_input->setObjectName(inputKey);
    m_input->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_input->installEventFilter(this);
    field->addWidget(m_input, 1);
    m_suffix = textLabel(QString(), TextStyle::body, std::nullopt, this);
    field->addWidget(m_suffix);
    column->addLayout(field);
    m_error = textLabel({}, TextStyle::body, QColor::fromRgb(colors::danger), this);
    m_error->setObjectName(errorKey);
    // The line keeps its place while empty, so the buttons never jump when it speaks.
    m_error->setMinimumHeight(m_error->fontMetrics().lineSpacing());
    column->addWidget(m_error);
    // textEdited fires only on the user's typing, not on the setText below, so an error clears as
    // soon as the text is corrected.
    connect(m_input, &QLineEdit::textEdited, m_error, [this] { m_error->clear(); });

    // The dismiss slot holds the remove button here, and it accepts with remove set; only Esc or
    // closing the window rejects.
    const DialogButtons buttons
        = addDialogButtons(this, column, QStringLiteral("حذف تخفیف"), applyKey);
    buttons.dismiss->setObjectName(removeKey);
    connect(buttons.dismiss, &QPushButton::clicked, this, [this] { _answer(true); });
    connect(buttons.apply, &QPushButton::clicked, this, [this] { _answer(false); });

    // The mode is set before the text, so the text is set and selected last and the field ends
    // with the focus.
    _setPercent(percent);
    setMinimumWidth(380);
    m_input->setText(current);
    m_input->selectAll();
    m_input->setFocus();
}

bool DiscountDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_input && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Either arrow flips the mode rather than choosing one; consuming the key keeps the cursor
        // where it is.
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
            _setPercent(!m_percent);
            return true;
        }
        // The percent sign chooses the percentage instead of going into the number.
        if (key->text() == QStringLiteral("%") || key->text() == QStringLiteral("٪")) {
            _setPercent(true);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void DiscountDialog::_setPercent(bool percent)
{
    m_percent = percent;
    m_percentChoice->setChecked(percent);
    m_amountChoice->setChecked(!percent);
    for (QPushButton *button : {m_amountChoice, m_percentChoice}) {
        // The stylesheet picks the look from this property, and repolish applies it after the
        // change.
        button->setProperty("zvButton", button->isChecked() ? buttonLook::filled : "");
        repolish(button);
    }
    m_suffix->setText(percent ? QStringLiteral("٪") : m_unitWord);
    // An error written for the old mode no longer fits the new one.
    m_error->clear();
    m_input->setFocus(Qt::OtherFocusReason);
}

void DiscountDialog::_answer(bool remove)
{
    // Blank removes the discount, as "حذف تخفیف" does; anything else must read as a discount.
    const QString text = m_input->text().trimmed();
    // Remove skips the check, so its answer carries whatever text is in the field.
    if (!remove && !text.isEmpty()) {
        bool readable = false;
        if (m_percent) {
            const double percent = format::latinDigits(text).toDouble(&readable);
            readable = readable && !std::isnan(percent); // the till clamps it to 0–100
        } else {
            // Only whether the amount parses counts; the parsed value is dropped.
            readable = format::parseAmount(text, m_unit).has_value();
        }
        if (!readable) {
            m_error->setText(m_percent ? QStringLiteral("درصد را با رقم بنویسید.")
                                       : QStringLiteral("مبلغ را با رقم بنویسید."));
            m_input->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    // The raw, untrimmed text is kept, so whoever reads answer() parses it again in the mode
    // given.
    m_answer = DiscountAnswer {remove, m_percent, m_input->text()};
    accept();
}
