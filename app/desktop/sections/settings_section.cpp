/*
 * Builds the till's settings page: a scrolling list of settings at the start side and a
 * fixed-width sample receipt card at the end side. Every control writes through _change into the
 * shared TillPrefs and keeps no state of its own. The prefs', the catalogue's and the updater's
 * changed signals rebuild both pages whole through _render, so each control shows the stored value
 * afresh after every change. The printer list is fetched each time the application shows the
 * section. The footer and the notes are edited in dialogs awaited as coroutines, which check
 * through QPointer that the section and the field still exist before saving. A test print goes out
 * either as an ESC/POS image or as a PDF through the print system, following the stored escpos
 * flag.
 */
#include "settings_section.h"

#include "api/catalogue.h"
#include "async.h"
#include "config.h"
#include "desktop/parts/desk_card.h"
#include "desktop/parts/receipt_paper.h"
#include "desktop/parts/segmented.h"
#include "desktop/printing.h"
#include "desktop/receipt.h"
#include "desktop/store.h"
#include "desktop/updater.h"
#include "format.h"
#include "platform/clock.h"
#include "platform/printing.h"
#include "platform/registry.h"
#include "ui/bare.h"
#include "ui/colors.h"
#include "ui/dialogs.h"
#include "ui/message_bar.h"
#include "ui/notice_box.h"
#include "ui/status_chip.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/tone.h"
#include "ui/zv_switch.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// Fixed width of the end-side column that holds the sample receipt card.
constexpr int sampleWidth = 320;
constexpr int printerWidth = 280;
constexpr int footerLabelWidth = 240;
constexpr int footerFieldWidth = 420;
constexpr QChar leftToRight(0x2066); // isolates a printer's Latin name inside the Persian list
// Closes the isolate that leftToRight opens; each printer entry is wrapped in the pair so a Latin
// name keeps its own order inside the right-to-left list.
constexpr QChar popIsolate(0x2069);

// Hands the old page of a scroller to the event loop: the tap that changed a setting may be
// running inside it.
void replacePage(QScrollArea *scroller, QWidget *page)
{
    // The scroll position is read before the swap and set again after it, so a rebuild caused by a
    // tap low in the list does not jump back to the top.
    const int at = scroller->verticalScrollBar()->value();
    // takeWidget hands ownership back, so the old page is deleted by deleteLater and not by the
    // scroller; hiding it keeps it from painting until the event loop gets to it.
    if (QWidget *old = scroller->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    scroller->setWidget(page);
    scroller->verticalScrollBar()->setValue(at);
}

QLabel *groupHeading(const QString &text, QWidget *parent)
{
    auto *heading = textLabel(text, TextStyle::label, std::nullopt, parent);
    // The top margin of 12 sets each group apart from the row above it.
    heading->setContentsMargins(0, 12, 0, 4);
    return heading;
}

QWidget *hairline(QWidget *parent)
{
    // A one-pixel frame painted in the line colour through a style sheet, drawn under every
    // setting row.
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(
        QStringLiteral("background: %1;").arg(QColor::fromRgb(colors::line).name(QColor::HexRgb)));
    return line;
}

// A setting: its title over a grey subtitle at the start side, its control at the end side,
// and a thin line under it.
QWidget *settingRow(const QString &title, const QString &subtitle, QWidget *control,
    const QString &subtitleKey = {})
{
    // The row is made without a parent; the caller's addWidget gives it one.
    auto *row = new QWidget;
    auto *column = bareColumn(row, 0);
    auto *line = new QHBoxLayout;
    line->setContentsMargins(0, 12, 0, 12);
    line->setSpacing(16);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(textLabel(title, TextStyle::strongBody, std::nullopt, row));
    auto *under = textLabel(subtitle, TextStyle::small, QColor::fromRgb(colors::muted), row);
    // With the default empty key the subtitle gets an empty object name; a key such as keptNoteKey
    // or updateLineKey lets the subtitle be found by name.
    under->setObjectName(subtitleKey);
    texts->addWidget(under);
    // Stretch 1 gives all spare width to the texts, so the control keeps its natural size at the
    // end side.
    line->addLayout(texts, 1);
    // Callers make their controls without a parent; the row takes them here before the layout
    // places them.
    control->setParent(row);
    line->addWidget(control, 0, Qt::AlignVCenter);
    column->addLayout(line);
    column->addWidget(hairline(row));
    return row;
}

// Everything by value: the job runs on after the tap, whatever happens to the section.
QCoro::Task<bool> printSample(ReceiptData data, TillSettings settings, QString unit)
{
    // The PDF is built before the first suspension, from the copies this coroutine owns, and the
    // result is whatever printPdf reports.
    QByteArray pdf = receiptPdf(data, settings, unit);
    co_return co_await printPdf(
        std::move(pdf), std::move(settings), QStringLiteral("test-receipt"));
}

// Any value other than 58 is labelled as the 80 mm paper.
QString paperLabel(int paper)
{
    return paper == 58 ? QStringLiteral("۵۸ میلی‌متر")
                       : QStringLiteral("۸۰ میلی‌متر");
}

// The closing row of a dialog that edits text over several lines: "انصراف" and "ذخیره", neither
// taking Enter, which starts a new line in the field.
void addSaveRow(QDialog *dialog, QBoxLayout *column, const QString &saveKey)
{
    auto *buttons = new QHBoxLayout;
    // The stretch pushes both buttons to the end side of the row.
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("انصراف"), dialog);
    cancel->setProperty("zvButton", buttonLook::text);
    cancel->setAutoDefault(false);
    auto *save = new QPushButton(QStringLiteral("ذخیره"), dialog);
    save->setObjectName(saveKey);
    save->setProperty("zvButton", buttonLook::filled);
    save->setAutoDefault(false);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    column->addLayout(buttons);
    // Cancel rejects and save accepts, and the caller reads that result once awaitFinished
    // returns.
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(save, &QPushButton::clicked, dialog, &QDialog::accept);
}

} // namespace

SettingsSection::SettingsSection(TillPrefs &prefs, Catalogue &catalogue, QString unit, QString shop,
    Updater *updater, QWidget *parent)
    : QWidget(parent)
    , m_prefs(prefs)
    , m_catalogue(catalogue)
    , m_unit(std::move(unit))
    , m_shop(std::move(shop))
    , m_updater(updater)
    , m_start(bareScroller(this))
    , m_end(bareScroller(this))
{
    // The start scroller takes all spare width; the end one is held at sampleWidth.
    setObjectName(QStringLiteral("settings-section"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    row->addWidget(m_start, 1);
    m_end->setFixedWidth(sampleWidth);
    row->addWidget(m_end);

    // Each _change therefore comes back here as a full rebuild, and so do catalogue and updater
    // changes; the updater is optional and is only connected when given.
    connect(&m_prefs, &TillPrefs::changed, this, &SettingsSection::_render);
    connect(&m_catalogue, &Catalogue::changed, this, &SettingsSection::_render);
    if (m_updater)
        connect(m_updater, &Updater::changed, this, &SettingsSection::_render);
    // Builds the first pages; until _loadPrinters finishes the printer box offers only "ask each
    // time" and the ESC/POS entry.
    _render();
}

void SettingsSection::setRefresh(Refresh refresh)
{
    // Only whether an action is set changes the page (the refresh button's enabled state).
    // Swapping one action for another is stored without a rebuild; going from none to one, or
    // back, rebuilds.
    if (bool(refresh) == bool(m_refreshAction)) {
        m_refreshAction = std::move(refresh);
        return;
    }
    m_refreshAction = std::move(refresh);
    _render();
}

void SettingsSection::setNotOffered(bool notOffered)
{
    // A repeated value is ignored so it costs no rebuild.
    if (notOffered == m_notOffered)
        return;
    m_notOffered = notOffered;
    _render();
}

void SettingsSection::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system, such as a restored window; only shows made by
    // the application, as when the section is switched to, reload the printer list.
    if (!event->spontaneous())
        spawn(_loadPrinters());
}

// Static, so it can be called without a section. No updater gives the app name alone; no release
// gives the app name with the up-to-date wording.
QString SettingsSection::updateLine(const Updater *updater)
{
    const QString app = QStringLiteral("صندوق زلورا");
    if (!updater)
        return app;
    if (!updater->release())
        return app + QStringLiteral(" · به‌روز است");
    const QString version = format::faDigits(updater->release()->version);
    switch (updater->stage()) {
    // ready and installing share the ready-to-install wording; downloading and failed share the
    // downloading one.
    case UpdateStage::ready:
    case UpdateStage::installing:
        return QStringLiteral("نسخهٔ %1 آمادهٔ نصب است").arg(version);
    case UpdateStage::downloading:
    case UpdateStage::failed:
        return QStringLiteral("نسخهٔ %1 در حال دریافت است").arg(version);
    case UpdateStage::none:
        break;
    }
    // Reached for UpdateStage::none, so that stage shows the app name alone, like a missing
    // updater.
    return app;
}

// A fixed sale for the preview and the test print, using the shop name and the time of day of the
// current clock. Subtotal and total are the sum of the two lines' last figures, 24,000,000 +
// 8,500,000 = 32,500,000, and the tendered 35,000,000 is 2,500,000 over it.
ReceiptData SettingsSection::sample() const
{
    ReceiptData data;
    data.shop = m_shop;
    data.title = ReceiptData::saleTitle;
    data.number = QStringLiteral("1001");
    data.date = format::clock(Clock::current().now().time());
    const QString each = QStringLiteral("عدد");
    data.lines = {{QStringLiteral("کالای نمونه"), 2, each, 24'000'000},
        {QStringLiteral("کالای نمونهٔ دوم"), 1, each, 8'500'000}};
    data.subtotal = 32'500'000;
    data.total = 32'500'000;
    data.method = QStringLiteral("نقد");
    data.tendered = 35'000'000;
    return data;
}

void SettingsSection::_render()
{
    // Both pages are rebuilt from nothing on every call; replacePage keeps each one's scroll
    // position.
    replacePage(m_start, _list());
    replacePage(m_end, _sampleCard());
}

QWidget *SettingsSection::_list()
{
    auto *page = new QWidget;
    auto *column = bareColumn(page, 0);
    auto *card = new QWidget;
    auto *rows = bareColumn(card, 0);
    rows->addWidget(_printerRows());
    rows->addWidget(_counterRows());
    rows->addWidget(_priceRows());
    // The three groups share one card; the stretch under it keeps the card at the top when the
    // list is short.
    column->addWidget(new DeskCard(card, 20));
    column->addStretch(1);
    return page;
}

QWidget *SettingsSection::_printerRows()
{
    // Read once; controls are not updated in place, because any change comes back through _render.
    const TillSettings &now = m_prefs.values();
    auto *block = new QWidget;
    auto *column = bareColumn(block, 0);
    column->addWidget(groupHeading(QStringLiteral("چاپگر و رسید"), block));

    column->addWidget(settingRow(QStringLiteral("چاپگر رسید"),
        QStringLiteral("چاپگرهای نصب‌شده روی این رایانه"),
        _printerChoice()));

    auto *paper = new Segmented(
        {{80, paperLabel(80)}, {58, paperLabel(58)}}, now.paper, [this](const QVariant &value) {
            const int paper = value.toInt();
            // The chosen value is copied into the edit, which runs later inside TillPrefs::change.
            _change([paper](TillSettings &s) { s.paper = paper; });
        });
    paper->setObjectName(paperKey);
    column->addWidget(settingRow(QStringLiteral("پهنای کاغذ"),
        QStringLiteral("رسید با همین اندازه چیده می‌شود"), paper));

    auto *autoPrint = new ZvSwitch(
        now.autoPrint, [this](bool on) { _change([on](TillSettings &s) { s.autoPrint = on; }); });
    autoPrint->setObjectName(autoPrintKey);
    column->addWidget(settingRow(QStringLiteral("چاپ خودکار بعد از ثبت فروش"),
        QStringLiteral("بدون پرسیدن، رسید چاپ می‌شود"), autoPrint));

    auto *copies = new Segmented({{1, QStringLiteral("یک نسخه")}, {2, QStringLiteral("دو نسخه")}},
        now.copies, [this](const QVariant &value) {
            const int copies = value.toInt();
            _change([copies](TillSettings &s) { s.copies = copies; });
        });
    copies->setObjectName(copiesKey);
    column->addWidget(settingRow(
        QStringLiteral("تعداد نسخه"), QStringLiteral("یکی برای مشتری، یکی برای فروشگاه"), copies));

    auto *showChange = new ZvSwitch(
        now.showChange, [this](bool on) { _change([on](TillSettings &s) { s.showChange = on; }); });
    showChange->setObjectName(showChangeKey);
    column->addWidget(settingRow(QStringLiteral("دریافتی و باقی پول روی رسید"),
        QStringLiteral("فقط وقتی مبلغ دریافتی را زده باشید"), showChange));

    // One line, however many the footer has.
    const QString footer = now.footer.simplified();
    auto *edit = new QPushButton;
    edit->setObjectName(footerKey);
    edit->setProperty("zvButton", buttonLook::outlined);
    edit->setProperty("zvSize", "compact");
    edit->setCursor(Qt::PointingHandCursor);
    edit->setText(footer.isEmpty()
            ? QStringLiteral("ندارد")
            : edit->fontMetrics().elidedText(footer, Qt::ElideRight, footerLabelWidth));
    edit->setToolTip(footer);
    // The dialog runs as a detached coroutine, so the click handler returns at once.
    connect(edit, &QPushButton::clicked, this, [this] { spawn(_editFooter()); });
    column->addWidget(
        settingRow(QStringLiteral("متن پایین رسید"), QStringLiteral("مثل شرایط تعویض کالا"), edit));
    return block;
}

QWidget *SettingsSection::_printerChoice()
{
    auto *choice = new QComboBox;
    choice->setObjectName(printerKey);
    choice->setFixedWidth(printerWidth);
    // Index 0 carries no data; its invalid QVariant later stands for "no stored printer".
    choice->addItem(QStringLiteral("هر بار بپرس"));
    // Room for the text: the box's inner spacing and its arrow.
    const int room = printerWidth - 2 * 14 - 28;
    for (const QString &name : m_printers) {
        // The full name is kept as the item's data and tooltip, so elision only changes what is
        // shown; findData and the stored printer use the full name.
        choice->addItem(
            leftToRight + choice->fontMetrics().elidedText(name, Qt::ElideRight, room) + popIsolate,
            name);
        choice->setItemData(choice->count() - 1, name, Qt::ToolTipRole);
    }
    // A stored printer that is not installed (or not listed yet) stays stored until another
    // entry is picked.
    // A counter printer without a driver sits beside the installed ones.
    choice->addItem(leftToRight + escposEntry + popIsolate, true);
    const std::optional<QString> &chosen = m_prefs.printer();
    // ESC/POS selects the last entry. Otherwise findData gives the stored printer's index, or −1
    // when it is not listed, and no stored printer also gives −1.
    const int at = m_prefs.values().escpos ? choice->count() - 1
        : chosen                           ? choice->findData(*chosen)
                                           : -1;
    // −1 falls back to 0, "ask each time"; index 0 is never a printer, so at > 0 loses nothing.
    choice->setCurrentIndex(at > 0 ? at : 0);
    // activated fires only for the user's picks, not for setCurrentIndex above, so building the
    // box writes nothing to the prefs.
    connect(choice, &QComboBox::activated, this, [this, choice](int index) {
        const QVariant name = choice->itemData(index);
        if (name.typeId() == QMetaType::Bool) {
            // Picking ESC/POS leaves the stored printer as it is, so switching back later can
            // still find it.
            _change([](TillSettings &s) { s.escpos = true; });
            return;
        }
        const std::optional<QString> printer
            = name.isValid() ? std::optional(name.toString()) : std::nullopt;
        _change([printer](TillSettings &s) {
            s.escpos = false;
            s.printer = printer;
        });
    });
    return choice;
}

QWidget *SettingsSection::_priceRows()
{
    auto *block = new QWidget;
    auto *column = bareColumn(block, 0);
    column->addWidget(groupHeading(QStringLiteral("فهرست قیمت روی این کامپیوتر"), block));

    QString note = QStringLiteral("برای جستجوی سریع، و برای وقتی که اینترنت قطع است");
    // The date of the last update is added only when the catalogue has been saved and holds at
    // least one item; format::clock shows only the time of day.
    if (m_catalogue.savedAt() && m_catalogue.length() > 0)
        note += QStringLiteral("، آخرین به‌روزرسانی قیمت‌ها: %1")
                    .arg(format::clock(m_catalogue.savedAt()->time()));
    auto *control = new QWidget;
    auto *line = new QHBoxLayout(control);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    auto *kept = textLabel(QStringLiteral("%1 کالا").arg(format::groupDigits(m_catalogue.length())),
        TextStyle::strongBody, std::nullopt, control);
    kept->setObjectName(keptKey);
    kept->setWordWrap(false);
    line->addWidget(kept);
    auto *refresh
        = new QPushButton(QStringLiteral("همین حالا به‌روز کن"), control);
    refresh->setObjectName(refreshKey);
    refresh->setProperty("zvButton", buttonLook::outlined);
    refresh->setProperty("zvSize", "compact");
    refresh->setCursor(Qt::PointingHandCursor);
    // The button needs an action from setRefresh and stays disabled while _refresh runs, since
    // _refresh sets m_refreshing and rebuilds before awaiting.
    refresh->setEnabled(m_refreshAction && !m_refreshing);
    connect(refresh, &QPushButton::clicked, this, [this] { spawn(_refresh()); });
    line->addWidget(refresh);
    column->addWidget(settingRow(
        QStringLiteral("کالاهای نگه‌داشته‌شده"), note, control, keptNoteKey));

    // Set through setNotOffered; the notice sits under the catalogue row.
    if (m_notOffered) {
        auto *notice = new NoticeBox(
            QStringLiteral("سرور هنوز فهرست کامل نمی‌دهد؛ فقط "
                           "کالاهایی که جستجو کرده‌اید نگه داشته "
                           "شده."),
            Tone::info, QStringLiteral("info"), block);
        notice->setObjectName(notOfferedKey);
        column->addSpacing(12);
        column->addWidget(notice);
    }

    // Reads offlineSales() from the prefs, not a field of the values snapshot taken by the other
    // groups.
    auto *offline = new ZvSwitch(m_prefs.offlineSales(),
        [this](bool on) { _change([on](TillSettings &s) { s.offlineSales = on; }); });
    offline->setObjectName(offlineSalesKey);
    // clang-format off
    column->addWidget(settingRow(QStringLiteral("فروش در زمان قطع اینترنت"), QStringLiteral("فروش‌ها روی همین کامپیوتر می‌مانند و با وصل شدن اینترنت ثبت می‌شوند."), offline));
    // clang-format on

    auto *version = textLabel(format::faDigits(QString::fromLatin1(config::versionName)),
        TextStyle::strongBody, std::nullopt);
    version->setObjectName(versionKey);
    version->setWordWrap(false);
    // The update state sits under the version as its subtitle, named updateLineKey, and changes
    // when the updater signals.
    column->addWidget(
        settingRow(QStringLiteral("نسخهٔ برنامه"), updateLine(m_updater), version, updateLineKey));
    return block;
}

QWidget *SettingsSection::_sampleCard()
{
    // The chip, and the preview width of 200 for 58 mm or 260 otherwise, follow the stored paper.
    const int paper = m_prefs.paper();
    auto *box = new QWidget;
    auto *column = bareColumn(box, 12);
    auto *heading = new QHBoxLayout;
    heading->addWidget(
        textLabel(QStringLiteral("نمونهٔ رسید"), TextStyle::subtitle, std::nullopt, box), 1);
    auto *chip = new StatusChip(paperLabel(paper), Tone::neutral, box);
    chip->setObjectName(paperChipKey);
    heading->addWidget(chip);
    column->addLayout(heading);

    auto *tray = bareScroller(box);
    tray->setObjectName(sampleKey);
    // The selector names the scroller's object name, so the background and rounding do not spread
    // to the widgets inside it.
    tray->setStyleSheet(QStringLiteral("QScrollArea#%1 { background: %2; border-radius: 12px; }")
                            .arg(sampleKey, QColor::fromRgb(colors::page).name(QColor::HexRgb)));
    auto *sheet = new QWidget;
    auto *sheetColumn = new QVBoxLayout(sheet);
    sheetColumn->setContentsMargins(0, 16, 0, 16);
    // The preview uses the same sample() as the test print, with the stored footer.
    sheetColumn->addWidget(
        new ReceiptPaper(sample(), m_unit, m_prefs.footer(), paper == 58 ? 200 : 260, sheet), 0,
        Qt::AlignHCenter);
    sheetColumn->addStretch(1);
    tray->setWidget(sheet);
    column->addWidget(tray, 1);

    auto *print = new QPushButton(QStringLiteral("چاپ آزمایشی"), box);
    print->setObjectName(testPrintKey);
    print->setProperty("zvButton", buttonLook::filled);
    print->setCursor(Qt::PointingHandCursor);
    print->setFixedHeight(48);
    connect(print, &QPushButton::clicked, this, &SettingsSection::_testPrint);
    column->addWidget(print);
    // m_sent is a member, so the last ESC/POS summary survives the rebuilds that follow it.
    if (!m_sent.isEmpty()) {
        auto *sent = textLabel(m_sent, TextStyle::small, QColor::fromRgb(colors::muted), box);
        sent->setObjectName(testSentKey);
        column->addWidget(sent);
    }

    auto *page = new QWidget;
    auto *pageColumn = bareColumn(page, 0);
    pageColumn->addWidget(new DeskCard(box), 1);
    return page;
}

// Runs the edit in the background; the visible result arrives through the prefs' changed signal
// and not from here.
void SettingsSection::_change(std::function<void(TillSettings &)> edit)
{
    spawn(m_prefs.change(std::move(edit)));
}

QCoro::Task<> SettingsSection::_loadPrinters()
{
    // The section may be destroyed while the printer names are awaited; self is checked before any
    // member is touched.
    QPointer<SettingsSection> self(this);
    QStringList names;
    try {
        names = co_await printerNames();
    } catch (const PrintError &) {
        // Failures leave m_printers as it was, so an earlier list stays offered.
        co_return; // only "ask each time" is offered
    } catch (const platform::PlatformUnavailable &) {
        co_return;
    }
    // An unchanged list skips the rebuild, so showing the section again costs nothing.
    if (!self || names == m_printers)
        co_return;
    m_printers = std::move(names);
    _render();
}

QCoro::Task<> SettingsSection::_editFooter()
{
    QPointer<SettingsSection> self(this);
    // WA_DeleteOnClose deletes the dialog once it closes, which is why the field is held through a
    // QPointer and checked after the await.
    auto *dialog = new QDialog(this);
    dialog->setObjectName(footerDialogKey);
    dialog->setWindowTitle(QStringLiteral("متن پایین رسید"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(8);
    column->addWidget(
        textLabel(QStringLiteral("متن پایین رسید"), TextStyle::title, std::nullopt, dialog));

    QPointer<QPlainTextEdit> field = new QPlainTextEdit(dialog);
    field->setObjectName(footerInputKey);
    field->setTabChangesFocus(true);
    // A receipt's footer is Persian: right to left from its first letter, digits or Latin too.
    QTextOption direction = field->document()->defaultTextOption();
    direction.setTextDirection(Qt::RightToLeft);
    direction.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
    field->document()->setDefaultTextOption(direction);
    // A stored footer longer than footerLimit is shortened here, before the limit check below
    // runs.
    field->setPlainText(m_prefs.footer().left(footerLimit));
    field->setFixedWidth(footerFieldWidth);
    // Two lines of text inside the field's own spacing and border.
    field->setFixedHeight(2 * field->fontMetrics().lineSpacing() + 2 * 10 + 2 * 2 + 8);
    // Puts the cursor after the loaded text, ready to type on.
    field->moveCursor(QTextCursor::End);
    column->addWidget(field);
    auto *count = textLabel({}, TextStyle::caption, std::nullopt, dialog);
    count->setObjectName(footerCountKey);
    count->setAlignment(Qt::AlignLeading);
    column->addWidget(count);
    // Holds the text to footerLimit UTF-16 units and shows the used count over the limit in
    // Persian digits.
    const auto keepToLimit = [field, count] {
        QString text = field->toPlainText();
        if (text.size() > footerLimit) {
            // Never cut a character made of two halves in two.
            const int cut
                = text.at(footerLimit - 1).isHighSurrogate() ? footerLimit - 1 : footerLimit;
            text.truncate(cut);
            // Without the blocker, setPlainText would emit textChanged and call this lambda again
            // from inside itself.
            const QSignalBlocker quiet(field);
            field->setPlainText(text);
            // setPlainText moves the cursor to the start; this puts it back at the end, where the
            // typing was.
            field->moveCursor(QTextCursor::End);
        }
        count->setText(format::faDigits(QStringLiteral("%1/%2").arg(text.size()).arg(footerLimit)));
    };
    // Run once by hand so the count shows before any typing.
    keepToLimit();
    // The dialog is the context, so the connection ends when the dialog is deleted.
    connect(field, &QPlainTextEdit::textChanged, dialog, keepToLimit);

    addSaveRow(dialog, column, footerSaveKey);
    field->setFocus();

    const int result = co_await awaitFinished(dialog);
    if (!self || !field || result != QDialog::Accepted)
        co_return;
    const auto edit
        = [footer = field->toPlainText().trimmed()](TillSettings &s) { s.footer = footer; };
    co_await m_prefs.change(edit);
}

QCoro::Task<> SettingsSection::_refresh()
{
    // Guards against a second run while one is in progress, and against having no action.
    if (!m_refreshAction || m_refreshing)
        co_return;
    QPointer<SettingsSection> self(this);
    m_refreshing = true;
    // The rebuild disables the refresh button for the length of the run.
    _render();
    // A copy: the sale screen may hand in another action while this one runs.
    const Refresh action = m_refreshAction;
    try {
        co_await action();
    } catch (...) {
        // On failure the flag is reset only if the section still exists, and the exception is
        // thrown on to the caller.
        if (self) {
            m_refreshing = false;
            _render();
        }
        throw;
    }
    if (!self)
        co_return;
    m_refreshing = false;
    _render();
}

void SettingsSection::_testPrint()
{
    // The ESC/POS path reports what was sent; the other path prints the sample as a PDF through
    // the system.
    if (m_prefs.values().escpos) {
        // The cashier is told what went to the printer: a printer that prints nothing then
        // says the fault lies past the till.
        QPointer<SettingsSection> self(this);
        const std::function<QCoro::Task<>()> job =
            [self, data = sample(), settings = m_prefs.values(), unit = m_unit]() -> QCoro::Task<> {
            const EscposSent sent = co_await printEscpos(
                receiptPdf(data, settings, unit), settings, QStringLiteral("test-receipt"));
            if (!self)
                co_return;
            // The summary is kept in m_sent, shown under the test button after the rebuild, and
            // also shown once in the message bar.
            self->m_sent = sentText(sent);
            self->_render();
            showMessageBar(self, self->m_sent);
        };
        spawn(printOrSay(this, job));
        return;
    }
    // Everything is captured by value, as printSample needs.
    const auto job = [data = sample(), settings = m_prefs.values(), unit = m_unit] {
        return printSample(data, settings, unit);
    };
    spawn(printOrSay(this, std::function<QCoro::Task<bool>()>(job)));
}

QString SettingsSection::sentText(const EscposSent &sent)
{
    // Rounds up to whole bands: with rows = 2·bandRows the count is 2, and one row more makes it
    // 3.
    const int bands = (sent.rows + escpos::bandRows - 1) / escpos::bandRows;
    return QStringLiteral("به چاپگر ESC/POS رفت: تصویر %1 × %2 نقطه در %3 نوار، "
                          "با برش؛ %4 بایت.")
        .arg(format::groupDigits(sent.dots), format::groupDigits(sent.rows),
            format::groupDigits(bands), format::groupDigits(sent.bytes));
}

QWidget *SettingsSection::_counterRows()
{
    const TillSettings &now = m_prefs.values();
    auto *block = new QWidget;
    auto *column = bareColumn(block, 0);
    // Only gives the widget its object name and returns it, so it can be named inline.
    const auto compact = [](QWidget *widget, const QString &key) {
        widget->setObjectName(key);
        return widget;
    };

    // The ESC/POS group is shown only while the ESC/POS entry is picked in the printer box.
    if (now.escpos) {
        column->addWidget(groupHeading(QStringLiteral("چاپگر ESC/POS"), block));
        auto *link = new Segmented({{QStringLiteral("network"), QStringLiteral("شبکه")},
                                       {QStringLiteral("cups"), QStringLiteral("صف خام CUPS")},
                                       {QStringLiteral("device"), QStringLiteral("فایل دستگاه")}},
            now.escposLink, [this](const QVariant &value) {
                const QString chosen = value.toString();
                _change([chosen](TillSettings &s) { s.escposLink = chosen; });
            });
        column->addWidget(settingRow(QStringLiteral("راه رسیدن به چاپگر"),
            QStringLiteral(
                "رسید به‌صورت تصویر فرستاده می‌شود تا فارسی "
                "درست چاپ شود"),
            compact(link, escposLinkKey)));

        auto *where = new QWidget;
        auto *line = new QHBoxLayout(where);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto *address = new QLineEdit(now.escposAddress, where);
        address->setObjectName(escposAddressKey);
        address->setLayoutDirection(Qt::LeftToRight);
        address->setFixedWidth(200);
        // The placeholder follows the link: a device path, a queue name, or a network address.
        address->setPlaceholderText(now.escposLink == QLatin1String("device")
                ? QStringLiteral("/dev/usb/lp0")
                : now.escposLink == QLatin1String("cups") ? QStringLiteral("receipt-raw")
                                                          : QStringLiteral("192.168.1.50"));
        // editingFinished fires when the field loses focus or Enter is pressed. Saving only a
        // changed, trimmed text avoids a write and a full rebuild when the field is just left.
        connect(address, &QLineEdit::editingFinished, this, [this, address] {
            const QString text = address->text().trimmed();
            if (text != m_prefs.values().escposAddress)
                _change([text](TillSettings &s) { s.escposAddress = text; });
        });
        line->addWidget(address);
        // The port field exists only for the network link.
        if (now.escposLink == QLatin1String("network")) {
            auto *port = new QLineEdit(QString::number(now.escposPort), where);
            port->setObjectName(escposPortKey);
            port->setLayoutDirection(Qt::LeftToRight);
            port->setValidator(new QIntValidator(1, 65535, port));
            port->setFixedWidth(72);
            connect(port, &QLineEdit::editingFinished, this, [this, port] {
                const int number = port->text().toInt();
                // An empty field gives toInt() 0, which is ignored like any number outside 1 to
                // 65535, so the stored port stays.
                if (number > 0 && number <= 65535 && number != m_prefs.values().escposPort)
                    _change([number](TillSettings &s) { s.escposPort = number; });
            });
            line->addWidget(port);
        }
        const QString whereTitle = now.escposLink == QLatin1String("device")
            ? QStringLiteral("فایل دستگاه")
            : now.escposLink == QLatin1String("cups") ? QStringLiteral("نام صف")
                                                      : QStringLiteral("نشانی و درگاه");
        column->addWidget(
            settingRow(whereTitle, QStringLiteral("درگاه چاپگرهای شبکه معمولاً ۹۱۰۰ است"), where));

        auto *dots = new Segmented(
            {{384, QStringLiteral("۳۸۴ (۵۸ میلی‌متر)")},
                {576, QStringLiteral("۵۷۶ (۸۰ میلی‌متر)")},
                {512, QStringLiteral("۵۱۲ (۸۰ میلی‌متر، ۱۸۰ dpi)")}},
            now.escposDots, [this](const QVariant &value) {
                const int chosen = value.toInt();
                _change([chosen](TillSettings &s) { s.escposDots = chosen; });
            });
        column->addWidget(settingRow(QStringLiteral("پهنای چاپ به نقطه"),
            QStringLiteral("از برگهٔ مشخصات چاپگر"), compact(dots, escposDotsKey)));
    }

    // The drawer group is shown with or without ESC/POS.
    column->addWidget(groupHeading(QStringLiteral("کشوی پول"), block));
    auto *drawer = new ZvSwitch(now.drawerOnCash,
        [this](bool on) { _change([on](TillSettings &s) { s.drawerOnCash = on; }); });
    drawer->setObjectName(drawerKey);
    column->addWidget(settingRow(QStringLiteral("باز کردن کشو با فروش نقدی"),
        QStringLiteral("و با برگشت پول نقد و ورود و خروج پول؛ F7 همیشه باز "
                       "می‌کند"),
        drawer));
    auto *pin = new Segmented({{2, QStringLiteral("پایهٔ ۲")}, {5, QStringLiteral("پایهٔ ۵")}},
        now.drawerPin, [this](const QVariant &value) {
            const int chosen = value.toInt();
            _change([chosen](TillSettings &s) { s.drawerPin = chosen; });
        });
    column->addWidget(settingRow(QStringLiteral("پایهٔ کشو"),
        QStringLiteral("بیشتر کشوها روی پایهٔ ۲ هستند"), compact(pin, drawerPinKey)));
    auto *time = new Segmented({{50, QStringLiteral("۵۰ میلی‌ثانیه")},
                                   {100, QStringLiteral("۱۰۰ میلی‌ثانیه")},
                                   {200, QStringLiteral("۲۰۰ میلی‌ثانیه")}},
        now.drawerOnMs, [this](const QVariant &value) {
            const int chosen = value.toInt();
            _change([chosen](TillSettings &s) { s.drawerOnMs = chosen; });
        });
    column->addWidget(settingRow(QStringLiteral("طول پالس"),
        QStringLiteral("اگر کشو باز نشد، بلندترش کنید"), compact(time, drawerTimeKey)));
    // The raw queue for the drawer is offered only when ESC/POS is off.
    if (!now.escpos) {
        auto *queue = new QLineEdit(now.drawerQueue.value_or(QString()));
        queue->setObjectName(drawerQueueKey);
        queue->setLayoutDirection(Qt::LeftToRight);
        queue->setFixedWidth(200);
        connect(queue, &QLineEdit::editingFinished, this, [this, queue] {
            const QString text = queue->text().trimmed();
            const std::optional<QString> chosen
                = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
            if (chosen != m_prefs.values().drawerQueue)
                _change([chosen](TillSettings &s) { s.drawerQueue = chosen; });
        });
        column->addWidget(settingRow(QStringLiteral("صف خام CUPS برای کشو"),
            QStringLiteral("برای چاپگری که راه‌انداز خودش را دارد"),
            queue));
    }

    // With no notes stored the default list for the unit is counted, matching what _editNotes
    // prefills.
    const std::vector<qint64> notes = now.notes.empty() ? defaultNotes(m_unit) : now.notes;
    auto *edit
        = new QPushButton(QStringLiteral("%1 مورد").arg(format::groupDigits(qint64(notes.size()))));
    edit->setObjectName(notesKey);
    edit->setProperty("zvButton", buttonLook::outlined);
    edit->setProperty("zvSize", "compact");
    edit->setCursor(Qt::PointingHandCursor);
    connect(edit, &QPushButton::clicked, this, [this] { spawn(_editNotes()); });
    column->addWidget(settingRow(QStringLiteral("اسکناس‌ها و سکه‌ها"),
        QStringLiteral("برای شمردن کشو در باز و بستن نوبت"), edit));
    return block;
}

QCoro::Task<> SettingsSection::_editNotes()
{
    QPointer<SettingsSection> self(this);
    auto *dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("set-notes-dialog"));
    const QString title = QStringLiteral("اسکناس‌ها و سکه‌ها");
    dialog->setWindowTitle(title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(8);
    column->addWidget(textLabel(title, TextStyle::title, std::nullopt, dialog));
    column->addWidget(textLabel(
        QStringLiteral("هر خط یک مبلغ، به %1. خالی: فهرست پیش‌فرض.")
            .arg(m_unit == format::toman ? QStringLiteral("تومان") : QStringLiteral("ریال")),
        TextStyle::small, QColor::fromRgb(colors::muted), dialog));
    // Held through QPointer, as in _editFooter, because the dialog deletes itself on close.
    QPointer<QPlainTextEdit> field = new QPlainTextEdit(dialog);
    field->setObjectName(notesInputKey);
    QStringList lines;
    // Prefilled with the stored notes or, when none are stored, with the defaults, one amount per
    // line in the section's unit.
    for (const qint64 note :
        m_prefs.values().notes.empty() ? defaultNotes(m_unit) : m_prefs.values().notes)
        lines << format::money(note, m_unit, false);
    field->setPlainText(lines.join(QLatin1Char('\n')));
    field->setFixedSize(240, 260);
    column->addWidget(field);
    addSaveRow(dialog, column, notesSaveKey);
    field->setFocus();

    const int result = co_await awaitFinished(dialog);
    if (!self || !field || result != QDialog::Accepted)
        co_return;
    // Lines that are not an amount above 0 are left out; the list runs largest first, once each.
    std::vector<qint64> notes;
    for (const QString &line : field->toPlainText().split(QLatin1Char('\n'))) {
        // Each line is read in the section's unit and turned into rials.
        const std::optional<qint64> rials = format::parseAmount(line.trimmed(), m_unit);
        // For example, lines "5,000", "abc", "10,000" and "5,000" give two entries; an emptied
        // field gives an empty list, and an empty list means the defaults.
        if (rials && *rials > 0 && std::find(notes.begin(), notes.end(), *rials) == notes.end())
            notes.push_back(*rials);
    }
    // Sorted largest first after the duplicates are dropped, whatever order the lines were typed
    // in.
    std::sort(notes.begin(), notes.end(), std::greater<>());
    co_await m_prefs.change([notes](TillSettings &s) { s.notes = notes; });
}
