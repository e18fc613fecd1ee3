#pragma once

#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class SaleScreenState;
class TenderKey;

// The amounts the customer may hand over, and the change or what is still missing, in one
// height whatever it shows, so that nothing above it moves when the change line appears.
class TenderRoom : public QWidget
{
public:
    // "Another amount" asks over `over`.
    TenderRoom(SaleScreenState &state, QWidget *over, QWidget *parent);

    // The keys, the gap and one line of the change or of what is still short.
    static int roomHeight();

    // None: the room stays empty.
    void showFor(std::optional<qint64> totalRial);

private:
    SaleScreenState &m_state;
    QWidget *m_content;
    std::vector<TenderKey *> m_keys;
    std::vector<qint64> m_amounts;
    QLabel *m_short;
    QWidget *m_change;
    QLabel *m_received;
    QLabel *m_changeAmount;
};
