#pragma once

#include "api/pos_models.h"

#include <QScrollArea>

#include <memory>
#include <vector>

class QLabel;
class QVBoxLayout;
class SaleScreenState;

// The narrow till's cart: how many lines, a card per line, the goods waiting for the sale that
// is out, the choices and the totals, in one scrolled column. The cards are kept and bound to
// a line again on change, so a scan adds or refreshes one card and the column keeps its scroll.
class CompactCart : public QScrollArea
{
public:
    // Dialogs open over `over`.
    CompactCart(SaleScreenState &state, QWidget *over, QWidget *parent = nullptr);
    ~CompactCart() override;

    // Binds the cards to the lines and redraws the choices and the totals where they changed;
    // the card at `touched` (a line added or changed) comes into view.
    void render(int touched = -1);

private:
    struct Card;

    void _bind(std::vector<std::unique_ptr<Card>> &cards, QVBoxLayout *column,
        const std::vector<CartLine> &lines, const QString &prefix, bool editable);
    std::unique_ptr<Card> _card(QWidget *parent);
    QWidget *_options();
    QWidget *_destination();
    QWidget *_totals();

    SaleScreenState &m_state;
    QWidget *m_over;
    QLabel *m_count;
    QWidget *m_lines;
    QWidget *m_waitingCaption;
    QWidget *m_waiting;
    QWidget *m_options;
    QWidget *m_totals;
    QString m_optionsDrawn;
    QString m_totalsDrawn;
    std::vector<std::unique_ptr<Card>> m_cards; // the cart's lines first, spare cards hidden
    std::vector<std::unique_ptr<Card>> m_waitingCards;
};
