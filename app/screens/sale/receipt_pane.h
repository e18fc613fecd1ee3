#pragma once

#include "api/pos_models.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class AmountDisplay;
class MainButton;
class StatusChip;

class ReceiptRows;
class SaleScreenState;
class TenderRoom;

// The receipt being built: its header, the lines with their steppers, the discount, seller and
// destination pills, the amount to pay, the payment methods and the sale button. Closed while
// offline or without a setup.
class ReceiptPane : public QWidget
{
    Q_OBJECT
public:
    static constexpr int paneWidth = 470;
    static inline const QString holdKey = QStringLiteral("till-hold");
    static inline const QString clearKey = QStringLiteral("till-clear");
    static inline const QString lockKey = QStringLiteral("offline-lock");
    static inline const QString emptyKey = QStringLiteral("till-empty");
    static inline const QString discountKey = QStringLiteral("till-discount");
    static inline const QString sellerKey = QStringLiteral("till-seller");
    static inline const QString destinationKey = QStringLiteral("till-destination");
    static inline const QString methodsKey = QStringLiteral("till-methods");
    static inline const QString sellKey = QStringLiteral("sell");
    // Per line: "till-line-" + position from 0, then "-add", "-qty", "-remove", "-total".
    static inline const QString lineKey = QStringLiteral("till-line-");
    // Goods added while a sale is out: "till-waiting", rows "till-waiting-" + position.
    static inline const QString waitingKey = QStringLiteral("till-waiting");
    // Tender keys "tender-0" (the total itself) to "tender-2", then "tender-other".
    static inline const QString tenderKey = QStringLiteral("tender-");
    static inline const QString tenderOtherKey = QStringLiteral("tender-other");
    static inline const QString tenderShortKey = QStringLiteral("tender-short");
    static inline const QString changeKey = QStringLiteral("till-change");
    static inline const QString tenderRoomKey = QStringLiteral("till-tender");

    // Dialogs and menus open over `over`.
    ReceiptPane(SaleScreenState &state, QWidget *over, QWidget *parent = nullptr);
    ~ReceiptPane() override;

    // Everything, each part changed only where what it shows changed.
    void render();
    // The cart's rows, bound again to the lines; the row at `touched` (an added or changed
    // line) is kept in view, and no row moves otherwise.
    void renderLines(int touched = -1);
    // One row in place.
    void renderLine(int position);
    // The header, the options, the amount, the methods, the tender keys and the sale button.
    void renderTotals();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _build();
    void _showLocked(bool locked);
    QWidget *_lockedBox();
    QWidget *_options();
    QWidget *_methods();
    void _menu(const std::vector<Option> &options, std::optional<qint64> selected, bool clearable,
        std::function<void(qint64)> onChoose);

    SaleScreenState &m_state;
    QWidget *m_over;
    QWidget *m_card = nullptr;
    // Header
    StatusChip *m_chip = nullptr;
    QWidget *m_hold = nullptr;
    QWidget *m_clear = nullptr;
    // Lines
    QWidget *m_locked = nullptr;
    ReceiptRows *m_lines = nullptr;
    // Totals
    QWidget *m_options = nullptr;
    QString m_optionsDrawn;
    AmountDisplay *m_amount = nullptr;
    QWidget *m_methods = nullptr;
    QString m_methodsDrawn;
    TenderRoom *m_tender = nullptr;
    MainButton *m_sell = nullptr;
    bool m_lockedShown = false;
};
