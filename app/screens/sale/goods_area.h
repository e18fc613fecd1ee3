#pragma once

#include "api/pos_models.h"
#include "ui/tappable.h"
#include "ui/tone.h"

#include <QWidget>

#include <optional>
#include <vector>

class DeskTab;
class ElidedLabel;
class NoticeBox;
class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;
class SaleScreenState;
class TileGrid;

// One good in the grid: its name, a stock line with a coloured dot, the price and, when it can
// go into the cart, an add mark. Painted in one piece, so hundreds of them stay cheap.
class GoodsTile : public Tappable
{
    Q_OBJECT
public:
    static constexpr int maxWidth = 240;
    static constexpr int tileHeight = 128;

    GoodsTile(PosItem item, QString unit, std::function<void()> onTap, QWidget *parent = nullptr);

    const PosItem &item() const { return m_item; }
    void setItem(PosItem item, QString unit);
    QString stockText() const;
    QString priceText() const;

protected:
    Look look() const override;
    void paintEvent(QPaintEvent *event) override;

private:
    PosItem m_item;
    QString m_unit;
};

// The goods of the sale and price sections: the tabs and their hint, the notices, then a grid
// of tiles or a hint where there are none. Only the part whose content changed is touched: the
// tabs row and the scroller stay, and the tiles are reused for the next goods.
class GoodsArea : public QWidget
{
    Q_OBJECT
public:
    static inline const QString topTabKey = QStringLiteral("tab-top");
    static inline const QString allTabKey = QStringLiteral("tab-all");
    static inline const QString noticeKey = QStringLiteral("till-notice");
    static inline const QString emptyKey = QStringLiteral("goods-empty");
    static inline const QString hintKey = QStringLiteral("goods-hint");
    static inline const QString roleKey = QStringLiteral("till-role");

    explicit GoodsArea(SaleScreenState &state, QWidget *parent = nullptr);

    void render(bool lookUp);

private:
    enum class Tabs { search, priceCheck, both };

    struct Shown
    {
        Tabs tabs = Tabs::both;
        bool showAll = false;
        QString hint;
        std::optional<QString> notice;
        bool roleLine = false;
        std::vector<PosItem> goods;
        QString emptyText;
        bool offline = false;
        bool addable = false;
        QString unit;
        Tone noticeTone = Tone::warning;
        bool operator==(const Shown &) const = default;
    };

    Shown _shown(bool lookUp) const;
    void _showTabs(const Shown &shown);
    void _showNotices(const Shown &shown);
    void _showGoods(const Shown &shown);
    DeskTab *_tab(
        DeskTab *&slot, const QString &label, std::function<void()> onTap, const QString &key);

    void _markChosen(int chosen);

    SaleScreenState &m_state;
    QVBoxLayout *m_column;
    QWidget *m_bar;
    QHBoxLayout *m_barRow;
    ElidedLabel *m_hint;
    DeskTab *m_resultsTab = nullptr;
    DeskTab *m_priceTab = nullptr;
    DeskTab *m_topTab = nullptr;
    DeskTab *m_allTab = nullptr;
    NoticeBox *m_notice = nullptr;
    NoticeBox *m_role = nullptr;
    QWidget *m_empty = nullptr;
    QScrollArea *m_scroller = nullptr;
    TileGrid *m_grid = nullptr;
    QList<GoodsTile *> m_tiles;
    std::optional<Shown> m_shownNow;
};
