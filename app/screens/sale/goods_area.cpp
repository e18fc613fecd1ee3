/*
 * Draws the goods part of the sale screen. render asks _shown for a Shown value that sums up the
 * state: tabs, hint, notice, role line, goods, empty text, unit and whether tiles add to the cart.
 * It compares that value with the one kept in m_shownNow and, only on a difference, runs
 * _showTabs, _showNotices and _showGoods. Each of these compares against m_shownNow again to
 * rebuild just what changed, which is why m_shownNow is replaced only after they run. Goods are
 * GoodsTile widgets, each painted in one paintEvent and placed by TileGrid inside a scroll area.
 * With no goods, an icon-and-text panel takes their place.
 */
#include "goods_area.h"

#include "api/catalogue.h"
#include "api/till.h"
#include "desktop/parts/desk_tab.h"
#include "format.h"
#include "sale_state.h"
#include "ui/colors.h"
#include "ui/elided_label.h"
#include "ui/icon_tile.h"
#include "ui/icons.h"
#include "ui/notice_box.h"
#include "ui/text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {

// The space between tiles, both across and down.
constexpr int gap = 12;

// Up to two lines of the text at this width, the second cut with an ellipsis when it runs on.
QStringList twoLines(const QString &text, const QFont &font, int width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    // Wrapping anywhere as a fallback keeps a long word with no break point from overflowing the
    // width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // On the second line the whole rest of the text, whitespace simplified, is elided into it.
        // For example, a name that would wrap into four lines gives its first line as laid out
        // plus one elided line, and the loop stops.
        if (lines.size() == 1) {
            lines << QFontMetrics(font).elidedText(
                text.mid(line.textStart()).simplified(), Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

} // namespace

// Tiles side by side, as many as fit at most 240 wide, the rows 128 high and 12 apart.
class TileGrid : public QWidget
{
public:
    explicit TileGrid(QWidget *parent)
        : QWidget(parent)
    {
    }

    // The tiles must already be children of the grid; this only positions them.
    void setTiles(QList<GoodsTile *> tiles)
    {
        m_tiles = std::move(tiles);
        place();
    }

protected:
    // The column count depends on the width, so every resize places the tiles again.
    void resizeEvent(QResizeEvent *) override { place(); }

private:
    void place()
    {
        const int columns
            = qMax(1, (width() + gap + GoodsTile::maxWidth - 1) / (GoodsTile::maxWidth + gap));
        const int tileWidth = (width() - gap * (columns - 1)) / columns;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        for (int i = 0; i < m_tiles.size(); ++i) {
            const int column = i % columns, row = i / columns;
            const int x = column * (tileWidth + gap);
            // Right to left mirrors x, so the first tile sits at the right edge.
            m_tiles[i]->setGeometry(rtl ? width() - x - tileWidth : x,
                row * (GoodsTile::tileHeight + gap), tileWidth, GoodsTile::tileHeight);
        }
        // Rows are rounded up and the height has no gap after the last row. For example, 9 tiles
        // in 4 columns make 3 rows, so 3 × 140 − 12 = 408. No tiles give 0.
        const int rows = (int(m_tiles.size()) + columns - 1) / columns;
        setMinimumHeight(qMax(0, rows * (GoodsTile::tileHeight + gap) - gap));
    }

    QList<GoodsTile *> m_tiles;
};

GoodsTile::GoodsTile(PosItem item, QString unit, std::function<void()> onTap, QWidget *parent)
    : Tappable(std::move(onTap), parent)
    , m_item(std::move(item))
    , m_unit(std::move(unit))
{
    setObjectName(QStringLiteral("goods-tile"));
    // A click adds to the cart and gives the keyboard back to the search field.
    setFocusPolicy(Qt::NoFocus);
}

void GoodsTile::setItem(PosItem item, QString unit)
{
    m_item = std::move(item);
    m_unit = std::move(unit);
    // Geometry stays as it is; only a repaint is needed for the new good.
    update();
}

QString GoodsTile::stockText() const
{
    // Zero or negative stock shows the out-of-stock text.
    if (m_item.stock <= 0)
        return QStringLiteral("ناموجود");
    return QStringLiteral("موجودی %1")
        .arg((format::qty(m_item.stock) + QLatin1Char(' ') + m_item.unit.value_or(QString()))
                 .trimmed());
}

QString GoodsTile::priceText() const
{
    // The price uses the display unit in m_unit, not the item's own unit, which belongs to the
    // stock quantity.
    return format::money(m_item.priceRial, m_unit);
}

Tappable::Look GoodsTile::look() const
{
    return {Qt::white, QColor::fromRgb(colors::line), 16};
}

void GoodsTile::paintEvent(QPaintEvent *event)
{
    // The base paints the tile's look first, so the text and marks below land on top of it.
    Tappable::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const Qt::Alignment start = QStyle::visualAlignment(layoutDirection(), Qt::AlignLeading);
    const QRect inner = rect().adjusted(14, 12, -14, -12);

    const QFont nameFont = textFont(14, 700);
    painter.setFont(nameFont);
    painter.setPen(QColor::fromRgb(colors::ink));
    const int lineHeight = QFontMetrics(nameFont).lineSpacing();
    int y = inner.top();
    // Names stack from the top. Afterwards y sits under the last of the one or two lines, so the
    // stock line follows the name however many lines it took.
    for (const QString &line : twoLines(m_item.name, nameFont, inner.width())) {
        painter.drawText(
            QRect(inner.left(), y, inner.width(), lineHeight), start | Qt::AlignVCenter, line);
        y += lineHeight;
    }

    const bool inStock = m_item.stock > 0;
    const QFont stockFont = textFont(TextStyle::small);
    const int stockHeight = QFontMetrics(stockFont).lineSpacing();
    const QRect stockLine(inner.left(), y + 4, inner.width(), stockHeight);
    const QColor dot = QColor::fromRgb(inStock ? colors::success : colors::danger);
    painter.setPen(Qt::NoPen);
    painter.setBrush(dot);
    // The 7-pixel dot sits on the leading edge. The text is inset 14 on that same side, so it
    // starts past the dot in either direction.
    const int dotX = rtl ? stockLine.right() - 8 : stockLine.left();
    painter.drawEllipse(QRect(dotX, stockLine.center().y() - 3, 7, 7));
    painter.setFont(stockFont);
    // Out-of-stock text takes the dot's danger colour; stock in hand is muted.
    painter.setPen(inStock ? QColor::fromRgb(colors::muted) : dot);
    painter.drawText(stockLine.adjusted(rtl ? 0 : 14, 0, rtl ? -14 : 0, 0),
        start | Qt::AlignVCenter, stockText());

    const QFont priceFont = textFont(15, 800);
    const int priceHeight = QFontMetrics(priceFont).lineSpacing();
    // The price is anchored to the bottom of the inner area, whatever height the name and stock
    // lines used above it.
    const QRect priceLine(inner.left(), inner.bottom() - priceHeight, inner.width(), priceHeight);
    painter.setFont(priceFont);
    painter.setPen(QColor::fromRgb(colors::ink));
    painter.drawText(priceLine, start | Qt::AlignVCenter, priceText());
    // The add mark sits on the trailing end of the price line and is drawn only when hasAction()
    // holds.
    if (hasAction()) {
        const int side = 22;
        const QPixmap add = icons::pixmap(
            QStringLiteral("add"), QColor::fromRgb(colors::brand), side, devicePixelRatioF());
        painter.drawPixmap(rtl ? priceLine.left() : priceLine.right() - side,
            priceLine.center().y() - side / 2, add);
    }
}

// Only the tabs bar and its hint are built here. Tabs, notices, the scroller and the empty panel
// are made on demand by the render path.
GoodsArea::GoodsArea(SaleScreenState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_column(new QVBoxLayout(this))
    , m_bar(new QWidget(this))
    , m_barRow(new QHBoxLayout(m_bar))
    , m_hint(new ElidedLabel(QString(), m_bar))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(12);
    m_column->addWidget(m_bar);
    m_barRow->setContentsMargins(0, 0, 0, 0);
    m_barRow->setSpacing(8);
    // This spacing item comes after every tab that _tab inserts, so it separates the tabs from the
    // hint that fills the rest of the row.
    m_barRow->addSpacing(8);
    m_hint->setObjectName(hintKey);
    m_hint->setFont(textFont(TextStyle::small));
    setTextColour(m_hint, QColor::fromRgb(colors::muted));
    m_barRow->addWidget(m_hint, 1);
}

GoodsArea::Shown GoodsArea::_shown(bool lookUp) const
{
    const SaleScreenState &state = m_state;
    Shown shown;
    shown.offline = state.lookOnly();
    shown.unit = state.unit();
    shown.showAll = state.showAll();
    shown.notice = state.notice();
    shown.noticeTone = state.noticeTone();
    // The role line is shown only outside price lookup, once the till is set up, to a user who
    // cannot sell.
    shown.roleLine = !lookUp && state.till().setup() && !state.canSell();
    shown.addable = !lookUp && !state.lookOnly() && state.canSell();
    // Text that is only spaces counts as no search.
    const QString query = state.searchText().trimmed();
    if (!query.isEmpty()) {
        shown.tabs = Tabs::search;
        shown.goods = state.results();
        // The not-found text appears only once results belong to the current query and no notice
        // is up. While results are still for an older query, the empty text stays blank.
        if (state.resultsFor() == query && !state.notice())
            shown.emptyText = QStringLiteral("کالایی با «%1» پیدا نشد.").arg(query);
    } else if (lookUp || state.lookOnly() || state.showAll()) {
        shown.tabs = lookUp || state.lookOnly() ? Tabs::priceCheck : Tabs::both;
        shown.goods = state.everything();
        // Look-only with no catalogue stored explains the list will arrive when a connection is
        // available; look-only with a catalogue asks for a name or barcode; the remaining case
        // says the list is not on this computer yet.
        if (state.lookOnly() && state.catalogue().isEmpty())
            shown.emptyText
                = QStringLiteral("هنوز فهرست قیمتی روی این کامپیوتر نیست. با وصل "
                                 "شدن اینترنت، خودش گرفته می‌شود.");
        else if (state.lookOnly())
            shown.emptyText = QStringLiteral("برای دیدن قیمت، نام کالا را بنویسید یا بارکد بزنید");
        else
            shown.emptyText = QStringLiteral("فهرست کالاها هنوز روی این کامپیوتر نیست. کالا را "
                                             "جستجو کنید یا بارکد بزنید.");
    } else {
        // The default view shows this till's top sellers.
        shown.tabs = Tabs::both;
        shown.goods = state.topSellers();
        shown.emptyText = QStringLiteral(
            "هنوز چیزی از این صندوق فروش نرفته. کالا را جستجو کنید "
            "یا بارکد بزنید؛ پرفروش‌ها خودشان اینجا "
            "می‌نشینند.");
    }
    // A viewer's click or Enter adds nothing either.
    if (lookUp || (!state.offline() && state.till().setup() && !state.canSell()))
        shown.hint = QStringLiteral("فقط دیدن قیمت و موجودی؛ چیزی به فاکتور "
                                    "نمی‌رود");
    else if (state.offline())
        shown.hint = QStringLiteral(
            "قیمت‌ها از آخرین باری است که وصل بودید");
    else
        shown.hint = QStringLiteral("با کلیک یا Enter به فاکتور می‌رود");
    return shown;
}

void GoodsArea::render(bool lookUp)
{
    Shown shown = _shown(lookUp);
    // Shown's defaulted equality compares every field, including the goods vector, so an unchanged
    // state rebuilds nothing. On the first call m_shownNow is empty, so everything is built.
    if (m_shownNow != shown) {
        _showTabs(shown);
        _showNotices(shown);
        _showGoods(shown);
        m_shownNow = std::move(shown);
    }
    // Marked on the tiles as they are: an arrow press builds nothing.
    _markChosen(m_shownNow->tabs == Tabs::search ? m_state.chosenResult() : -1);
}

void GoodsArea::_markChosen(int chosen)
{
    // A chosen index of -1, or one past the tiles, marks no tile.
    for (int i = 0; i < m_tiles.size(); ++i)
        m_tiles[i]->setChosen(i == chosen);
    // Scrolls only for a real tile, keeping a 12-pixel margin above and below it.
    if (chosen >= 0 && chosen < m_tiles.size() && m_scroller)
        m_scroller->ensureWidgetVisible(m_tiles[chosen], 0, 12);
}

DeskTab *GoodsArea::_tab(
    DeskTab *&slot, const QString &label, std::function<void()> onTap, const QString &key)
{
    // Each slot is created once; later calls return the existing tab and ignore the label, action
    // and key passed in.
    if (!slot) {
        slot = new DeskTab(label, false, std::move(onTap), m_bar);
        slot->setObjectName(key);
        slot->setFocusPolicy(Qt::NoFocus);
        // Each tab keeps its own place in the row, whichever of them came first.
        int before = 0;
        // Counts the existing tabs that come before this slot in the fixed order. For example, if
        // only the all tab exists when the top tab is made, nothing is counted before it, so top
        // goes in at 0, ahead of all.
        for (DeskTab *tab : {m_resultsTab, m_priceTab, m_topTab, m_allTab}) {
            if (tab == slot)
                break;
            before += tab != nullptr;
        }
        // Tabs are inserted at indexes below the spacing item, so they stay ahead of it and the
        // hint.
        m_barRow->insertWidget(before, slot);
    }
    return slot;
}

void GoodsArea::_showTabs(const Shown &shown)
{
    const bool search = shown.tabs == Tabs::search, price = shown.tabs == Tabs::priceCheck,
               both = shown.tabs == Tabs::both;
    // The search and price tabs have no action; they only show which view is up.
    if (search)
        _tab(m_resultsTab, QStringLiteral("نتیجهٔ جستجو"), {}, QStringLiteral("tab-results"))
            ->setSelected(true);
    if (price)
        _tab(m_priceTab, QStringLiteral("قیمت‌گیر"), {}, QStringLiteral("tab-price"))
            ->setSelected(true);
    if (both) {
        _tab(
            m_topTab, QStringLiteral("پرفروش‌های این صندوق"),
            [this] { m_state.setShowAll(false); }, topTabKey)
            ->setSelected(!shown.showAll);
        _tab(
            m_allTab, QStringLiteral("همهٔ کالاها"), [this] { m_state.setShowAll(true); }, allTabKey)
            ->setSelected(shown.showAll);
    }
    const auto showIf = [](QWidget *widget, bool wanted) {
        if (widget)
            widget->setVisible(wanted);
    };
    // Tabs that are not wanted are hidden rather than deleted, so they keep their place for the
    // next time.
    showIf(m_resultsTab, search);
    showIf(m_priceTab, price);
    showIf(m_topTab, both);
    showIf(m_allTab, both);
    // Sets the text only when it changed, to avoid a relayout of the elided label.
    if (m_hint->text() != shown.hint)
        m_hint->setText(shown.hint);
}

void GoodsArea::_showNotices(const Shown &shown)
{
    // drop takes the box out of the layout, hides it at once, deletes it later and clears the
    // slot, so the slot never holds a dying box.
    const auto drop = [this](NoticeBox *&box) {
        if (!box)
            return;
        m_column->removeWidget(box);
        box->hide();
        box->deleteLater();
        box = nullptr;
    };
    // On the first render m_shownNow is empty, so the notice is built if there is one.
    const bool noticeSame = m_shownNow && m_shownNow->notice == shown.notice
        && m_shownNow->noticeTone == shown.noticeTone;
    if (!noticeSame) {
        drop(m_notice);
        if (shown.notice) {
            m_notice = new NoticeBox(
                *shown.notice, shown.noticeTone, noticeIcon(shown.noticeTone), this);
            m_notice->setObjectName(noticeKey);
            // Index 1 puts the notice right under the tabs bar.
            m_column->insertWidget(1, m_notice);
        }
    }
    if (shown.roleLine && !m_role) {
        m_role = new NoticeBox(QStringLiteral("نقش شما فقط اجازهٔ دیدن صندوق را دارد، نه ثبت "
                                              "فروش."),
            Tone::info, QStringLiteral("info"), this);
        m_role->setObjectName(roleKey);
        // The role box goes under the notice when there is one, otherwise under the bar. A notice
        // made later is inserted at 1, so it still lands above the role box.
        m_column->insertWidget(m_notice ? 2 : 1, m_role);
    } else if (!shown.roleLine) {
        drop(m_role);
    }
}

void GoodsArea::_showGoods(const Shown &shown)
{
    if (shown.goods.empty()) {
        // The empty panel is rebuilt only when its text or its offline icon would change.
        const bool same = m_empty && m_shownNow && m_shownNow->goods.empty()
            && m_shownNow->offline == shown.offline && m_shownNow->emptyText == shown.emptyText;
        if (!same) {
            if (m_empty) {
                m_column->removeWidget(m_empty);
                m_empty->hide();
                m_empty->deleteLater();
            }
            m_empty = new QWidget(this);
            auto *column = new QVBoxLayout(m_empty);
            column->addStretch(1);
            // Offline shows the wifi-off icon in warning tone; otherwise it shows the search icon
            // in brand tone.
            column->addWidget(shown.offline
                    ? new IconTile(QStringLiteral("wifi_off"), Tone::warning, 64, false, m_empty)
                    : new IconTile(QStringLiteral("search"), Tone::brand, 64, false, m_empty),
                0, Qt::AlignHCenter);
            column->addSpacing(12);
            QLabel *text = textLabel(
                shown.emptyText, TextStyle::body, QColor::fromRgb(colors::muted), m_empty);
            text->setObjectName(emptyKey);
            text->setAlignment(Qt::AlignCenter);
            column->addWidget(text);
            column->addStretch(2);
            // With a stretch of 1 the panel takes the space left under the bar and notices.
            m_column->addWidget(m_empty, 1);
        }
        // The scroller and its tiles are hidden, not dropped, so the tiles can be reused when
        // goods come back.
        if (m_scroller)
            m_scroller->hide();
        m_empty->show();
        return;
    }
    if (m_empty) {
        m_column->removeWidget(m_empty);
        m_empty->hide();
        m_empty->deleteLater();
        m_empty = nullptr;
    }
    // The scroller and the grid are made once and kept for every later goods list.
    if (!m_scroller) {
        m_scroller = new QScrollArea(this);
        m_scroller->setWidgetResizable(true);
        m_scroller->setFrameShape(QFrame::NoFrame);
        m_scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroller->setFocusPolicy(Qt::NoFocus);
        m_grid = new TileGrid(m_scroller);
        m_scroller->setWidget(m_grid);
        m_column->addWidget(m_scroller, 1);
    }
    // The tile count is part of the test, so a tile list that differs from the goods is always
    // rebuilt.
    const bool sameTiles = m_shownNow && m_shownNow->goods == shown.goods
        && m_shownNow->addable == shown.addable && m_shownNow->unit == shown.unit
        && int(shown.goods.size()) == m_tiles.size();
    if (!sameTiles) {
        // A tile with a tap and one without differ in more than their paint, so a change of
        // that starts the tiles anew.
        const bool keep = m_shownNow && m_shownNow->addable == shown.addable;
        if (!keep) {
            for (GoodsTile *tile : std::as_const(m_tiles)) {
                tile->setParent(nullptr);
                tile->deleteLater();
            }
            m_tiles.clear();
        }
        // For example, 10 addable tiles followed by 6 addable goods: keep holds, 4 tiles are
        // removed here and 6 are refilled by setItem. If addable flips instead, all 10 were
        // dropped above and 6 are made fresh.
        while (m_tiles.size() > int(shown.goods.size())) {
            // Out of the tree at once, deleted later: it may be the very tile being clicked.
            GoodsTile *tile = m_tiles.takeLast();
            tile->setParent(nullptr);
            tile->deleteLater();
        }
        // Existing tiles are refilled in place; only missing ones are created.
        for (int i = 0; i < int(shown.goods.size()); ++i) {
            if (i < m_tiles.size()) {
                m_tiles[i]->setItem(shown.goods[size_t(i)], shown.unit);
                continue;
            }
            std::function<void()> onTap;
            // Each tap looks up tile i's item when it is clicked, so a reused tile adds the good
            // it now shows, not the one it was made for.
            if (shown.addable)
                onTap = [this, i] {
                    // Guards against the list having shrunk since the lambda was made.
                    if (i < m_tiles.size())
                        m_state.pick(m_tiles[i]->item());
                };
            auto *tile
                = new GoodsTile(shown.goods[size_t(i)], shown.unit, std::move(onTap), m_grid);
            // A child created after its parent is already visible must be shown explicitly.
            tile->show();
            m_tiles << tile;
        }
        m_grid->setTiles(m_tiles);
        // A new list starts scrolled to the top.
        m_scroller->verticalScrollBar()->setValue(0);
    }
    m_scroller->show();
}
