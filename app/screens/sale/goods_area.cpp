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
#include <QStyle>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {

constexpr int gap = 12;

// Up to two lines of the text at this width, the second cut with an ellipsis when it runs on.
QStringList twoLines(const QString &text, const QFont &font, int width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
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

// Tiles side by side, as many as fit at most 240 wide, the rows 128 high and 12 apart.
class TileGrid : public QWidget
{
public:
    explicit TileGrid(QWidget *parent)
        : QWidget(parent)
    {
    }

    void add(GoodsTile *tile) { m_tiles << tile; }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        const int columns
            = qMax(1, (width() + gap + GoodsTile::maxWidth - 1) / (GoodsTile::maxWidth + gap));
        const int tileWidth = (width() - gap * (columns - 1)) / columns;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        for (int i = 0; i < m_tiles.size(); ++i) {
            const int column = i % columns, row = i / columns;
            const int x = column * (tileWidth + gap);
            m_tiles[i]->setGeometry(rtl ? width() - x - tileWidth : x,
                row * (GoodsTile::tileHeight + gap), tileWidth, GoodsTile::tileHeight);
        }
        const int rows = (int(m_tiles.size()) + columns - 1) / columns;
        setMinimumHeight(qMax(0, rows * (GoodsTile::tileHeight + gap) - gap));
    }

private:
    QList<GoodsTile *> m_tiles;
};

} // namespace

GoodsTile::GoodsTile(PosItem item, QString unit, std::function<void()> onTap, QWidget *parent)
    : Tappable(std::move(onTap), parent)
    , m_item(std::move(item))
    , m_unit(std::move(unit))
{
    setObjectName(QStringLiteral("goods-tile"));
    // A click adds to the cart and gives the keyboard back to the search field.
    setFocusPolicy(Qt::NoFocus);
}

QString GoodsTile::stockText() const
{
    if (m_item.stock <= 0)
        return QStringLiteral("ناموجود");
    return QStringLiteral("موجودی %1")
        .arg((format::qty(m_item.stock) + QLatin1Char(' ') + m_item.unit.value_or(QString()))
                 .trimmed());
}

QString GoodsTile::priceText() const
{
    return format::money(m_item.priceRial, m_unit);
}

Tappable::Look GoodsTile::look() const
{
    return {Qt::white, QColor::fromRgb(colors::line), 16};
}

void GoodsTile::paintEvent(QPaintEvent *event)
{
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
    const int dotX = rtl ? stockLine.right() - 8 : stockLine.left();
    painter.drawEllipse(QRect(dotX, stockLine.center().y() - 3, 7, 7));
    painter.setFont(stockFont);
    painter.setPen(inStock ? QColor::fromRgb(colors::muted) : dot);
    painter.drawText(stockLine.adjusted(rtl ? 0 : 14, 0, rtl ? -14 : 0, 0),
        start | Qt::AlignVCenter, stockText());

    const QFont priceFont = textFont(15, 800);
    const int priceHeight = QFontMetrics(priceFont).lineSpacing();
    const QRect priceLine(inner.left(), inner.bottom() - priceHeight, inner.width(), priceHeight);
    painter.setFont(priceFont);
    painter.setPen(QColor::fromRgb(colors::ink));
    painter.drawText(priceLine, start | Qt::AlignVCenter, priceText());
    if (hasAction()) {
        const int side = 22;
        const QPixmap add = icons::pixmap(
            QStringLiteral("add"), QColor::fromRgb(colors::brand), side, devicePixelRatioF());
        painter.drawPixmap(rtl ? priceLine.left() : priceLine.right() - side,
            priceLine.center().y() - side / 2, add);
    }
}

GoodsArea::GoodsArea(SaleScreenState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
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
    shown.roleLine = !lookUp && state.till().setup() && !state.canSell();
    shown.addable = !lookUp && !state.lookOnly() && state.canSell();
    const QString query = state.searchText().trimmed();
    if (!query.isEmpty()) {
        shown.tabs = Tabs::search;
        shown.goods = state.results();
        if (state.resultsFor() == query && !state.notice())
            shown.emptyText = QStringLiteral("کالایی با «%1» پیدا نشد.").arg(query);
    } else if (lookUp || state.lookOnly() || state.showAll()) {
        shown.tabs = lookUp || state.lookOnly() ? Tabs::priceCheck : Tabs::both;
        shown.goods = state.everything();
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
    if (m_shownNow != shown) {
        _build(shown);
        m_shownNow = std::move(shown);
    }
    // Marked on the tiles as they are: an arrow press builds nothing.
    _markChosen(m_shownNow->tabs == Tabs::search ? m_state.chosenResult() : -1);
}

void GoodsArea::_markChosen(int chosen)
{
    for (int i = 0; i < m_tiles.size(); ++i)
        m_tiles[i]->setChosen(i == chosen);
    if (chosen >= 0 && chosen < m_tiles.size() && m_scroller)
        m_scroller->ensureWidgetVisible(m_tiles[chosen], 0, 12);
}

void GoodsArea::_build(const Shown &shown)
{
    m_tiles.clear();
    m_scroller = nullptr;
    auto *body = new QWidget(this);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(_tabs(shown));
    if (shown.notice) {
        auto *notice
            = new NoticeBox(*shown.notice, shown.noticeTone, noticeIcon(shown.noticeTone), body);
        notice->setObjectName(noticeKey);
        column->addWidget(notice);
    }
    if (shown.roleLine) {
        auto *role = new NoticeBox(QStringLiteral("نقش شما فقط اجازهٔ دیدن صندوق را دارد، نه ثبت "
                                                  "فروش."),
            Tone::info, QStringLiteral("info"), body);
        role->setObjectName(roleKey);
        column->addWidget(role);
    }
    column->addWidget(shown.goods.empty() ? _empty(shown) : _grid(shown), 1);

    if (m_body) {
        m_column->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = body;
    m_column->addWidget(m_body);
    m_body->show();
}

QWidget *GoodsArea::_tabs(const Shown &shown)
{
    auto *bar = new QWidget;
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const auto tab = [&](const QString &label, bool selected, std::function<void()> onTap,
                         const QString &key) {
        auto *item = new DeskTab(label, selected, std::move(onTap), bar);
        item->setObjectName(key);
        item->setFocusPolicy(Qt::NoFocus);
        row->addWidget(item);
    };
    if (shown.tabs == Tabs::search) {
        tab(QStringLiteral("نتیجهٔ جستجو"), true, {}, QStringLiteral("tab-results"));
    } else if (shown.tabs == Tabs::priceCheck) {
        tab(QStringLiteral("قیمت‌گیر"), true, {}, QStringLiteral("tab-price"));
    } else {
        tab(
            QStringLiteral("پرفروش‌های این صندوق"), !shown.showAll,
            [this] { m_state.setShowAll(false); }, topTabKey);
        tab(
            QStringLiteral("همهٔ کالاها"), shown.showAll, [this] { m_state.setShowAll(true); },
            allTabKey);
    }
    row->addSpacing(8);
    auto *hint = new ElidedLabel(shown.hint, bar);
    hint->setObjectName(hintKey);
    hint->setFont(textFont(TextStyle::small));
    setTextColour(hint, QColor::fromRgb(colors::muted));
    row->addWidget(hint, 1);
    return bar;
}

QWidget *GoodsArea::_empty(const Shown &shown)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->addStretch(1);
    column->addWidget(shown.offline
            ? new IconTile(QStringLiteral("wifi_off"), Tone::warning, 64, false, box)
            : new IconTile(QStringLiteral("search"), Tone::brand, 64, false, box),
        0, Qt::AlignHCenter);
    column->addSpacing(12);
    QLabel *text = textLabel(shown.emptyText, TextStyle::body, QColor::fromRgb(colors::muted), box);
    text->setObjectName(emptyKey);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    column->addStretch(2);
    return box;
}

QWidget *GoodsArea::_grid(const Shown &shown)
{
    auto *scroller = new QScrollArea;
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setFocusPolicy(Qt::NoFocus);
    auto *grid = new TileGrid(scroller);
    for (const PosItem &item : shown.goods) {
        std::function<void()> onTap;
        if (shown.addable)
            onTap = [this, item] { m_state.pick(item); };
        auto *tile = new GoodsTile(item, shown.unit, std::move(onTap), grid);
        grid->add(tile);
        m_tiles << tile;
    }
    m_scroller = scroller;
    scroller->setWidget(grid);
    return scroller;
}
