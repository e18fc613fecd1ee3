/*
 * Builds a grid with one count field per note, prefilled from an earlier count, and a running sum
 * below it. Every edit calls _showSum, which recomputes the sum through counts(), so the shown
 * total follows the fields. Apply accepts without any checks: a field that is empty or does not
 * parse simply counts 0 and is left out of counts().
 */
#include "note_count_dialog.h"

#include "format.h"
#include "ui/amount_input_formatter.h"
#include "ui/dialog_buttons.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// A count as typed (the field writes Persian digits as they come); 0 for nothing.
qint64 countOf(const QLineEdit *field)
{
    // Parsed as rials so that a count is never scaled by the display unit.
    const std::optional<qint64> count = format::parseAmount(field->text().trimmed(), format::rial);
    return count && *count > 0 ? *count : 0;
}

} // namespace

NoteCountDialog::NoteCountDialog(const std::vector<qint64> &notes, QString unit,
    const std::vector<NoteCount> &counted, QWidget *parent)
    : QDialog(parent)
    , m_unit(std::move(unit))
{
    setObjectName(QStringLiteral("notes-dialog"));
    const QString title = QStringLiteral("شمردن اسکناس و سکه");
    setWindowTitle(title);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);
    column->addWidget(textLabel(title, TextStyle::title, std::nullopt, this));

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(6);
    int row = 0;
    for (const qint64 note : notes) {
        grid->addWidget(
            textLabel(format::money(note, m_unit), TextStyle::body, std::nullopt, this), row, 0);
        grid->addWidget(
            textLabel(QStringLiteral("×"), TextStyle::body, std::nullopt, this), row, 1);
        auto *field = new QLineEdit(this);
        // The name carries the note's worth: the field for a 10000 rial note is named
        // "note-10000".
        field->setObjectName(countKey + QString::number(note));
        field->setValidator(new AmountInputFormatter(field));
        field->setInputMethodHints(Qt::ImhDigitsOnly);
        field->setMaxLength(7);
        field->setFixedWidth(96);
        field->setAlignment(Qt::AlignCenter);
        // Only positive kept counts prefill a field; if a note appears twice in counted, the last
        // match wins.
        for (const NoteCount &known : counted)
            if (known.rial == note && known.count > 0)
                field->setText(format::faDigits(QString::number(known.count)));
        connect(field, &QLineEdit::textChanged, this, &NoteCountDialog::_showSum);
        grid->addWidget(field, row, 2);
        m_fields.emplace_back(note, field);
        ++row;
    }
    auto *list = new QWidget;
    list->setLayout(grid);
    auto *scroller = new QScrollArea(this);
    scroller->setWidget(list);
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    // Up to eight rows show before scrolling: 3 notes ask for 120 pixels, while 12 notes stop at
    // 320.
    scroller->setMinimumHeight(std::min(row, 8) * 40);
    column->addWidget(scroller, 1);

    m_sum = textLabel({}, TextStyle::subtitle, std::nullopt, this);
    m_sum->setObjectName(sumKey);
    column->addWidget(m_sum);
    // The sum is shown once here so that prefilled counts are totalled before any typing.
    _showSum();

    const DialogButtons buttons
        = addDialogButtons(this, column, QStringLiteral("انصراف"), applyKey);
    connect(buttons.dismiss, &QPushButton::clicked, this, &QDialog::reject);
    connect(buttons.apply, &QPushButton::clicked, this, &QDialog::accept);
    setMinimumWidth(360);
    if (!m_fields.empty())
        m_fields.front().second->setFocus();
}

std::vector<NoteCount> NoteCountDialog::counts() const
{
    std::vector<NoteCount> counts;
    for (const auto &[note, field] : m_fields)
        if (const qint64 count = countOf(field))
            counts.push_back({note, count});
    return counts;
}

void NoteCountDialog::_showSum()
{
    m_sum->setText(QStringLiteral("جمع: %1").arg(format::money(sum(), m_unit)));
}
