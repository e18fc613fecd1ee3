#pragma once

#include "api/pos_models.h"

#include <QWidget>

#include <functional>

class QVBoxLayout;
class SaleScreenState;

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

    void render();

private:
    QWidget *_header(bool locked);
    QWidget *_locked();
    QWidget *_lines();
    QWidget *_line(const CartLine &line, const QString &key, bool editable);
    QWidget *_options();
    QWidget *_amount(bool locked);
    QWidget *_methods();
    // The amounts the customer may hand over, and the change or what is still missing.
    QWidget *_tender(qint64 totalRial);
    static int tenderHeight();
    void _menu(const std::vector<Option> &options, std::optional<qint64> selected, bool clearable,
        std::function<void(qint64)> onChoose);

    SaleScreenState &m_state;
    QWidget *m_over;
    QVBoxLayout *m_column;
    QWidget *m_card = nullptr;
    QString m_drawn; // what the card shows, so that an unchanged till is not drawn again
};
