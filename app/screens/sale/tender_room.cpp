/*
 * Builds the row in the receipt pane where a cash sale's tendered amount is chosen. TenderKey is a
 * tappable cell with one centred label and a look that follows whether it is selected. TenderRoom
 * lays out three amount keys and an "other amount" key above a shortfall line and a change row.
 * showFor fills these from the total and SaleScreenState::tenderGuesses, marks the key equal to
 * the tendered amount, and shows either what is still missing or the change due. The keys call
 * setTendered or askTendered on the state, and the next showFor shows the result.
 */
#include "tender_room.h"

#include "async.h"
#include "format.h"
#include "receipt_pane.h"
#include "sale_state.h"
#include "ui/colors.h"
#include "ui/tappable.h"
#include "ui/text.h"
#include "ui/tone.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

// One amount the customer may hand over: its label on one line, centred; outlined in the brand
// green while it is the amount taken.
class TenderKey : public Tappable
{
public:
    TenderKey(const QString &key, std::function<void()> onTap, QWidget *parent)
        : Tappable(std::move(onTap), parent)
        , m_shown(textLabel(QString(), TextStyle::strongBody, std::nullopt, this))
    {
        setObjectName(key);
        setFocusPolicy(Qt::NoFocus);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(6, 0, 6, 0);
        m_shown->setWordWrap(false);
        m_shown->setAlignment(Qt::AlignCenter);
        m_shown->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(m_shown);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // Returns early when neither the label nor the selection changed, so repeated showFor calls do
    // not repaint. The text colour is set only when the selection flips.
    void set(const QString &label, bool selected)
    {
        if (label == text() && selected == m_selected)
            return;
        setText(label);
        m_shown->setText(label);
        if (selected != m_selected)
            setTextColour(m_shown, QColor::fromRgb(selected ? colors::brand : colors::ink));
        m_selected = selected;
        update();
    }
    QSize sizeHint() const override { return {80, 40}; }
    QSize minimumSizeHint() const override { return {40, 40}; }

protected:
    // Fill, border and corner radius: brand soft with a brand border when selected, white with the
    // outline colour otherwise.
    Look look() const override
    {
        if (m_selected)
            return {QColor::fromRgb(colors::brandSoft), QColor::fromRgb(colors::brand), 10};
        return {Qt::white, QColor::fromRgb(colors::outline), 10};
    }

private:
    QLabel *m_shown;
    bool m_selected = false;
};

TenderRoom::TenderRoom(SaleScreenState &state, QWidget *over, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_content(new QWidget(this))
    , m_short(textLabel(QString(), TextStyle::body, strongColor(Tone::warning), m_content))
    , m_change(new QWidget(m_content))
    , m_received(textLabel(QString(), TextStyle::body, QColor::fromRgb(colors::muted)))
    , m_changeAmount(
          textLabel(QString(), TextStyle::strongBody, QColor::fromRgb(colors::success), m_change))
{
    setObjectName(ReceiptPane::tenderRoomKey);
    // The height is fixed, so showing or hiding the content never resizes the pane around it.
    setFixedHeight(roomHeight());
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_content);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *keys = new QHBoxLayout;
    keys->setSpacing(8);
    // Key 0 is for the exact total and keys 1 and 2 for the guesses. Each tap reads m_amounts at
    // tap time, so it uses the amounts of the latest showFor.
    for (int i = 0; i < 3; ++i) {
        auto *key = new TenderKey(
            ReceiptPane::tenderKey + QString::number(i),
            [this, i] { m_state.setTendered(m_amounts.at(size_t(i))); }, m_content);
        m_keys.push_back(key);
        keys->addWidget(key);
    }
    auto *other = new TenderKey(
        ReceiptPane::tenderOtherKey, [this, over] { spawn(m_state.askTendered(over)); }, m_content);
    other->set(QStringLiteral("مبلغ دیگر"), false);
    keys->addWidget(other);
    column->addLayout(keys);
    m_short->setObjectName(ReceiptPane::tenderShortKey);
    m_short->setWordWrap(false);
    column->addWidget(m_short);
    auto *row = new QHBoxLayout(m_change);
    row->setContentsMargins(0, 0, 0, 0);
    // m_received was made without a parent in the initialiser list and joins m_change here.
    m_received->setParent(m_change);
    row->addWidget(m_received, 1);
    auto *caption = textLabel(QStringLiteral("باقی پول مشتری"), TextStyle::strongBody,
        QColor::fromRgb(colors::success), m_change);
    caption->setWordWrap(false);
    row->addWidget(caption);
    m_changeAmount->setObjectName(ReceiptPane::changeKey);
    m_changeAmount->setWordWrap(false);
    row->addWidget(m_changeAmount);
    // No stretch: alone, the keys stand in the middle of the room, as they always have.
    column->addWidget(m_change);
    // Hidden until showFor is given a total.
    m_content->hide();
}

int TenderRoom::roomHeight()
{
    // 40 for the keys, 8 of spacing and one line of text. One line is enough because the shortfall
    // line and the change row never show together.
    return 40 + 8 + QFontMetrics(textFont(TextStyle::strongBody)).lineSpacing();
}

void TenderRoom::showFor(std::optional<qint64> totalRial)
{
    // Without a total the content hides, and the keys keep their last labels.
    m_content->setVisible(totalRial.has_value());
    if (!totalRial)
        return;
    const QString unit = m_state.unit();
    const std::optional<qint64> tendered = m_state.tendered();
    // The total comes first, then up to two guesses. With one guess the third key hides; with two,
    // all three show.
    m_amounts = {*totalRial};
    for (const qint64 guess : SaleScreenState::tenderGuesses(*totalRial, unit))
        m_amounts.push_back(guess);
    for (size_t i = 0; i < m_keys.size(); ++i) {
        const bool shown = i < m_amounts.size();
        m_keys[i]->setVisible(shown);
        // Hidden keys lose their object name, so a lookup by name finds only keys that are shown.
        m_keys[i]->setObjectName(shown ? ReceiptPane::tenderKey + QString::number(i) : QString());
        if (shown)
            m_keys[i]->set(
                i == 0 ? QStringLiteral("همان مبلغ") : format::money(m_amounts[i], unit, false),
                tendered == m_amounts[i]);
    }
    // For example, with a total of 500,000 rials, 450,000 handed over shows the shortfall and
    // 600,000 shows the change row. With no amount set, neither shows.
    const bool isShort = tendered && *tendered < *totalRial;
    m_short->setVisible(isShort);
    m_short->setObjectName(isShort ? ReceiptPane::tenderShortKey : QString());
    if (isShort)
        m_short->setText(QStringLiteral("هنوز %1 کم است")
                             .arg(format::moneyBetween(*totalRial, *tendered, unit)));
    const bool change = tendered && !isShort;
    m_change->setVisible(change);
    m_changeAmount->setObjectName(change ? ReceiptPane::changeKey : QString());
    if (change) {
        m_received->setText(QStringLiteral("دریافتی از مشتری ") + format::money(*tendered, unit));
        // The change is the amount between the tendered amount and the total, the reverse order of
        // the shortfall's arguments above.
        m_changeAmount->setText(format::moneyBetween(*tendered, *totalRial, unit));
    }
}
