/*
 * Checks the till's shared widget kit and desktop parts, one test slot at a time: the bundled font
 * and tinted icons, the tone colours, the geometry rules of tiles, titles, panels and lists, which
 * tap targets react and which stay inert, digit formatting in amount fields, how dialogs become
 * framed sheets or full-window pages, the navigation rail, and the guard that keeps the mouse
 * wheel off choices. Each slot builds its own widgets on the stack or under a local host, shows
 * them when layout or input matters, and finds the parts it checks through the object names they
 * expose. QtTest runs initTestCase before every other slot, and the sheet slot lays out every
 * element once and saves a screenshot for people to look at.
 */
#include "gui_support.h"
#include "wheel_check.h"

#include "support/wait_task.h"

#include "desktop/parts/amount_display.h"
#include "desktop/parts/desk_card.h"
#include "desktop/parts/desk_page_bar.h"
#include "desktop/parts/desk_rail.h"
#include "desktop/parts/desk_status_bar.h"
#include "desktop/parts/desk_tab.h"
#include "desktop/parts/desk_who.h"
#include "desktop/parts/key_cap.h"
#include "desktop/parts/rail_item.h"
#include "desktop/parts/segmented.h"
#include "desktop/parts/till_section.h"
#include "ui/amount_input_formatter.h"
#include "ui/bar_title.h"
#include "ui/big_amount.h"
#include "ui/colors.h"
#include "ui/dialogs.h"
#include "ui/elided_label.h"
#include "ui/empty_state.h"
#include "ui/figure.h"
#include "ui/fit_line.h"
#include "ui/footer_bar.h"
#include "ui/icon_tile.h"
#include "ui/icons.h"
#include "ui/info_row.h"
#include "ui/list_group.h"
#include "ui/main_button.h"
#include "ui/notice_box.h"
#include "ui/panel.h"
#include "ui/sheet.h"
#include "ui/shortcut.h"
#include "ui/status_chip.h"
#include "ui/step_button.h"
#include "ui/text.h"
#include "ui/zv_card.h"
#include "ui/zv_row.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFontInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWheelEvent>

class KitTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this before any other slot, so the application and its settings exist before
    // any widget is built.
    void initTestCase() { setUpApplication(); }

    void themeLoadsItsFontAndIcons()
    {
        // The family checks only mean something after loading succeeds: QFontInfo reports the
        // family actually resolved, which falls back to a system font when the bundled one is
        // missing.
        QVERIFY(loadFonts());
        QCOMPARE(QFontInfo(QApplication::font()).family(), QStringLiteral("Vazirmatn"));
        QCOMPARE(QFontInfo(textFont(TextStyle::heading)).family(), QStringLiteral("Vazirmatn"));
        // The icon name doubles as the failure message, so a missing icon is named in the test
        // output rather than only counted.
        for (const char *name : {"storefront", "lock", "logout", "visibility", "visibility_off",
                 "system_update", "chevron_left", "point_of_sale", "receipt_long", "pause_circle",
                 "local_offer", "bar_chart", "settings"})
            QVERIFY2(icons::exists(QLatin1String(name)), name);
        // The product icon must come out at exactly 192 by 192 pixels.
        QCOMPARE(icons::product().size(), QSize(192, 192));
        // Tinted: a brand-green icon has no pixel of any other colour.
        const QImage tinted
            = icons::pixmap(QStringLiteral("lock"), QColor::fromRgb(colors::brand), 24, 1)
                  .toImage();
        // Guards against a vacuous pass: a fully transparent image would skip every comparison
        // below, so at least one opaque pixel has to be seen.
        bool drawn = false;
        for (int y = 0; y < tinted.height(); ++y) {
            for (int x = 0; x < tinted.width(); ++x) {
                const QColor pixel = tinted.pixelColor(x, y);
                // Only fully opaque pixels are compared; antialiased edge pixels with partial
                // alpha may blend and are left out.
                if (pixel.alpha() == 255) {
                    drawn = true;
                    QCOMPARE(pixel.rgb(), QColor::fromRgb(colors::brand).rgb());
                }
            }
        }
        QVERIFY(drawn);
    }

    void tonesCarryTwoColours()
    {
        // A set drops duplicates, so the size check after the loop proves every tone has a strong
        // colour of its own.
        QSet<QRgb> strong;
        for (const Tone tone : allTones()) {
            const ToneColors colours = toneColors(tone);
            strong.insert(colours.strong.rgb());
            // Each tone's soft colour must be lighter than its strong one; the tone's name labels
            // a failure.
            QVERIFY2(colours.soft.lightness() > colours.strong.lightness(), toneName(tone));
        }
        QCOMPARE(strong.size(), allTones().size());
        // The danger and brand tones must reuse the palette constants exactly, not a near shade.
        QCOMPARE(strongColor(Tone::danger).rgb(), QColor::fromRgb(colors::danger).rgb());
        QCOMPARE(strongColor(Tone::brand).rgb(), QColor::fromRgb(colors::brand).rgb());
    }

    // The corner radius steps at a side of 48: 47.9 still gets 12 and 48 already gets 16, so the
    // step includes 48 itself, while 20 and 72 check each side far from the edge.
    void iconTileCorners_data()
    {
        QTest::addColumn<qreal>("side");
        QTest::addColumn<qreal>("radius");
        QTest::newRow("47.9") << 47.9 << 12.0;
        QTest::newRow("48") << 48.0 << 16.0;
        QTest::newRow("20") << 20.0 << 12.0;
        QTest::newRow("72") << 72.0 << 16.0;
    }
    void iconTileCorners()
    {
        QFETCH(qreal, side);
        QFETCH(qreal, radius);
        IconTile tile(QStringLiteral("lock"), Tone::brand, side);
        QCOMPARE(tile.radius(), radius);
    }

    // A null QString and an empty one must both count as no subtitle.
    void barTitleShowsSubtitleOnlyWhenGiven_data()
    {
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<bool>("shown");
        QTest::newRow("none") << QString() << false;
        QTest::newRow("empty") << QStringLiteral("") << false;
        QTest::newRow("text") << QStringLiteral("شعبهٔ مرکزی") << true;
    }
    void barTitleShowsSubtitleOnlyWhenGiven()
    {
        QFETCH(QString, subtitle);
        QFETCH(bool, shown);
        BarTitle title(QStringLiteral("فاکتورها"), subtitle);
        QCOMPARE(title.subtitleLabel() != nullptr, shown);
        // The title always has one elided label; a subtitle adds exactly one more, so two labels
        // only when a subtitle shows.
        QCOMPARE(title.findChildren<ElidedLabel *>().size(), shown ? 2 : 1);
    }

    // Layout only runs on a shown widget, so the title is shown at 120 pixels, too narrow for the
    // text; the shown text must end in U+2026, the ellipsis character, proving it was cut rather
    // than wrapped or clipped.
    void longTitlesAreCutWithAnEllipsis()
    {
        BarTitle title(QStringLiteral("فاکتور فروش شمارهٔ ۱۲۳۴۵ برای مشتری با نامی بسیار بلند"));
        title.resize(120, 40);
        title.show();
        QVERIFY(QTest::qWaitForWindowExposed(&title));
        QVERIFY(title.titleLabel()->shownText().endsWith(QChar(0x2026)));
    }

    void panelTitle()
    {
        auto *child = new QLabel(QStringLiteral("محتوا"));
        Panel bare(child);
        bare.resize(300, 120);
        bare.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bare));
        QVERIFY(!bare.titleLabel());
        // Without a title the content starts 16 pixels below the panel's top edge.
        QCOMPARE(child->mapTo(&bare, QPoint(0, 0)).y(), 16);

        auto *second = new QLabel(QStringLiteral("محتوا"));
        Panel titled(second, QStringLiteral("پرداخت"));
        titled.resize(300, 160);
        titled.show();
        QVERIFY(QTest::qWaitForWindowExposed(&titled));
        QCOMPARE(titled.titleLabel()->text(), QStringLiteral("پرداخت"));
        const QRect title = titled.titleLabel()->geometry();
        // QRect::bottom() is top plus height minus one, so the extra minus one turns the
        // difference into the true pixel gap of 12 between title and content.
        QCOMPARE(second->geometry().top() - title.bottom() - 1, 12);
    }

    // Dividers go only between rows, n rows giving n minus one: one row gets none, three get two.
    void listGroupDividers_data()
    {
        QTest::addColumn<int>("children");
        QTest::addColumn<int>("dividers");
        QTest::newRow("one") << 1 << 0;
        QTest::newRow("three") << 3 << 2;
    }
    void listGroupDividers()
    {
        QFETCH(int, children);
        QFETCH(int, dividers);
        QList<QWidget *> rows;
        for (int i = 0; i < children; ++i)
            rows << new QLabel(QString::number(i));
        ListGroup group(rows);
        // Dividers are found by their object name, so any other frame in the group is not counted.
        QCOMPARE(group.findChildren<QFrame *>(QStringLiteral("list-divider")).size(), dividers);
    }

    void emptyStateRetry()
    {
        // A label with an empty action must not create a button: the label alone never makes the
        // empty state tappable.
        EmptyState inert(
            QStringLiteral("cloud_off"), QStringLiteral("پیدا نشد"), {}, QStringLiteral("دوباره"));
        QVERIFY(!inert.retryButton());
        QVERIFY(!inert.findChild<QPushButton *>());

        int retries = 0;
        EmptyState plain(
            QStringLiteral("cloud_off"), QStringLiteral("پیدا نشد"), [&] { ++retries; });
        // With an action but no label, the button gets the default retry text.
        QCOMPARE(plain.retryButton()->text(), QStringLiteral("تلاش دوباره"));
        plain.show();
        QVERIFY(QTest::qWaitForWindowExposed(&plain));
        // The click must reach the callback exactly once, so the counter reads 1.
        QTest::mouseClick(plain.retryButton(), Qt::LeftButton);
        QCOMPARE(retries, 1);

        EmptyState labelled(
            QStringLiteral("lock"), QStringLiteral("x"), [] {}, QStringLiteral("خروج از حساب"));
        // A given label replaces the default text.
        QCOMPARE(labelled.retryButton()->text(), QStringLiteral("خروج از حساب"));
    }

    // Four targets side by side: two without an action, which must ignore clicks, and two with
    // one, which must count; the shared taps counter tells which fired.
    void tapTargetsWithoutActionAreInert()
    {
        QWidget host;
        auto *column = new QVBoxLayout(&host);
        auto *button = new MainButton(
            QStringLiteral("ثبت"), {}, QColor::fromRgb(colors::brand), QStringLiteral("settle"));
        auto *shortcut
            = new Shortcut(QStringLiteral("undo"), QStringLiteral("برگشت"), {}, Tone::neutral);
        int taps = 0;
        auto *live = new Shortcut(
            QStringLiteral("share"), QStringLiteral("ارسال"), [&] { ++taps; }, Tone::brand);
        auto *sell = new MainButton(
            QStringLiteral("فروش"), [&] { ++taps; }, QColor::fromRgb(colors::brand),
            QStringLiteral("sell"));
        for (QWidget *widget : {static_cast<QWidget *>(button), static_cast<QWidget *>(shortcut),
                 static_cast<QWidget *>(live), static_cast<QWidget *>(sell)})
            column->addWidget(widget);
        host.resize(300, 400);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));

        QCOMPARE(button->objectName(), QStringLiteral("settle"));
        // A main button built with an empty action is disabled, so the click below changes
        // nothing.
        QVERIFY(!button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(!shortcut->hasAction());
        // A shortcut without an action lets mouse events pass through to what lies behind it
        // instead of swallowing them.
        QVERIFY(shortcut->testAttribute(Qt::WA_TransparentForMouseEvents));
        QTest::mouseClick(shortcut, Qt::LeftButton);
        QCOMPARE(taps, 0);

        QTest::mouseClick(live, Qt::LeftButton);
        QTest::mouseClick(sell, Qt::LeftButton);
        // Both live targets fired once each, giving 2.
        QCOMPARE(taps, 2);
        // Busy keeps the action but ignores clicks, so the count stays at 2.
        sell->setBusy(true);
        QTest::mouseClick(sell, Qt::LeftButton);
        QCOMPARE(taps, 2);
    }

    void rowIsOneTapTarget()
    {
        int taps = 0;
        // The trailing chip, action and true in the options make this row tappable with a chevron;
        // the plain row below has empty options.
        ZvRow row(new IconTile(QStringLiteral("receipt_long"), Tone::success, 40),
            QStringLiteral("فاکتور ۱۲"),
            {QStringLiteral("امروز"), QStringLiteral("۱۲٬۰۰۰ تومان"),
                new StatusChip(QStringLiteral("پرداخت شده"), Tone::success), [&] { ++taps; },
                true});
        // The row takes its natural height from sizeHint, so the title and the corner point
        // clicked below lie inside it.
        row.resize(400, row.sizeHint().height());
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QVERIFY(named<QLabel>(&row, QStringLiteral("row-chevron")));
        QTest::mouseClick(named<QWidget>(&row, QStringLiteral("row-title")), Qt::LeftButton);
        // A point at 5,5 lies away from the title, so counting 2 taps shows the whole row is one
        // target, not only its text.
        QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(taps, 2);

        ZvRow plain(
            new IconTile(QStringLiteral("person"), Tone::neutral, 40), QStringLiteral("مشتری"), {});
        // With empty options the row has neither a chevron nor a subtitle label at all.
        QVERIFY(!named<QLabel>(&plain, QStringLiteral("row-chevron")));
        QVERIFY(!named<QWidget>(&plain, QStringLiteral("row-subtitle")));
    }

    void amountsShrinkButNeverGrow()
    {
        BigAmount amount(
            QStringLiteral("۱۲۳٬۴۵۶٬۷۸۹"), QStringLiteral("تومان"), QColor::fromRgb(colors::ink));
        // At 60 pixels the amount can't fit at full size, so its scale must drop below 1.
        amount.resize(60, amount.sizeHint().height());
        QVERIFY(amount.scale() < 1.0);
        amount.resize(2000, amount.sizeHint().height());
        // At 2000 pixels the scale stops at 1.0: the amount shrinks to fit but never grows past
        // its own size.
        QCOMPARE(amount.scale(), 1.0);
        // The text joins amount and unit with one space.
        QCOMPARE(amount.text(), QStringLiteral("۱۲۳٬۴۵۶٬۷۸۹ تومان"));
    }

    // Digits come out Persian and grouped by threes with the Arabic thousands separator, so
    // 1234567 becomes seven Persian digits in groups 1, 234, 567; letters are dropped, so 12a3
    // keeps only 123.
    void amountInputFormatter_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("latin digits") << "1234567"
                                      << "۱٬۲۳۴٬۵۶۷";
        QTest::newRow("persian digits") << "۲۵۰۰۰"
                                        << "۲۵٬۰۰۰";
        QTest::newRow("letters dropped") << "12a3"
                                         << "۱۲۳";
    }
    void amountInputFormatter()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QLineEdit edit;
        // The validator sees every key and insert, so formatting happens while typing, not on
        // leaving the field.
        edit.setValidator(new AmountInputFormatter(&edit));
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        // Latin keys are typed; other text arrives as a paste would.
        bool latin = true;
        // Any code point at or above 0x80 sends the whole string through insert instead of key
        // clicks.
        for (const QChar c : typed)
            latin = latin && c.unicode() < 0x80;
        if (latin)
            QTest::keyClicks(&edit, typed);
        else
            edit.insert(typed);
        QCOMPARE(edit.text(), shown);
        // The cursor must end after the last character even though separators lengthened the text,
        // so typing can continue at the end.
        QCOMPARE(edit.cursorPosition(), shown.size());
    }

    void dialogResultIsAwaited()
    {
        auto *dialog = new QDialog;
        // Closing deletes the dialog; the QPointer turns null once that happens, and QTRY waits
        // for it because the deletion arrives later through the event loop.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<QDialog> watch(dialog);
        bool shown = false;
        // The timer runs once the wait has begun, checks the dialog is then visible and ends it
        // with 7, which the awaited result must carry back unchanged.
        QTimer::singleShot(0, dialog, [dialog, &shown] {
            shown = dialog->isVisible();
            dialog->done(7);
        });
        QCOMPARE(waitTask(awaitFinished(dialog)), 7);
        QVERIFY(shown);
        QTRY_VERIFY(!watch);
    }

    // The till's dialogs are its own cards: no system frame, centred over the window behind,
    // that window dimmed, closed by Esc or by their own close button, which stays clear of the
    // first line. A page stays a window of its own.
    void dialogsAreSheets_data()
    {
        // The two rows close the same sheet two ways, and both must end as Rejected.
        QTest::addColumn<bool>("escape");
        QTest::newRow("Esc") << true;
        QTest::newRow("close button") << false;
    }
    void dialogsAreSheets()
    {
        QFETCH(bool, escape);
        QWidget window;
        window.setLayoutDirection(Qt::RightToLeft);
        // The window sits away from the screen origin, so centring is checked in screen
        // coordinates, not just at zero.
        window.setGeometry(60, 50, 1100, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *dialog = new QDialog(&window);
        dialog->setLayoutDirection(Qt::RightToLeft);
        auto *column = new QVBoxLayout(dialog);
        column->setContentsMargins(24, 20, 24, 20);
        // A title long enough to reach the far edge, so the close button has to sit clear of it
        // instead of over it.
        auto *title = new QLabel(QStringLiteral("نام کالایی چنان دراز که تا لبهٔ دیگر برود"));
        column->addWidget(title);
        auto *field = new QLineEdit;
        column->addWidget(field);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        const QPointer<QDialog> watch(dialog);
        // The test never shows the dialog itself; the exposure wait after this call only passes if
        // awaiting shows it.
        auto result = awaitFinished(dialog);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));

        QVERIFY(dialog->windowFlags() & Qt::FramelessWindowHint);
        // A Manhattan distance of at most 2 between centres allows for rounding when sizes are
        // odd.
        QVERIFY(
            (dialog->frameGeometry().center() - window.geometry().center()).manhattanLength() <= 2);
        // The mask leaves out the top-left pixel, which is how the rounded corners show.
        QVERIFY(!dialog->mask().contains(QPoint(0, 0))); // rounded corners
        auto *scrim = window.findChild<QWidget *>(sheet::scrimKey);
        QVERIFY(scrim && scrim->isVisible());
        // The scrim must cover the whole inside of the window, dimming all of it.
        QCOMPARE(scrim->geometry(), window.rect());
        auto *close = dialog->findChild<QWidget *>(sheet::closeKey);
        QVERIFY(close && close->isVisible());
        QVERIFY(dialog->rect().contains(close->geometry()));
        QVERIFY(!close->geometry().intersects(title->geometry()));
        // In right to left a line ends on the left, so the close button must sit in the left half.
        QVERIFY(close->x() < dialog->width() / 2); // the end of the line, in right to left

        if (escape) {
            field->setFocus();
            QTest::keyClick(field, Qt::Key_Escape);
        } else {
            QTest::mouseClick(close, Qt::LeftButton);
        }
        // Esc on the field and the close button must both give the Rejected code.
        QCOMPARE(waitTask(std::move(result)), int(QDialog::Rejected));
        QTRY_VERIFY(!watch);
        // The scrim must go away once the sheet closes, leaving the window undimmed.
        QTRY_VERIFY(!window.findChild<QWidget *>(sheet::scrimKey));
    }

    // A question keeps its title on the card, beside the close button, above its text.
    void aQuestionShowsItsTitle()
    {
        QWidget window;
        window.setLayoutDirection(Qt::RightToLeft);
        window.resize(1000, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A message box with no icon and a single reject button; its title must appear on the
        // card, since a frameless sheet shows no system title bar.
        auto *box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("بستن نوبت"),
            QStringLiteral("نوبت بسته شود؟"), QMessageBox::NoButton, &window);
        box->addButton(QStringLiteral("انصراف"), QMessageBox::RejectRole);
        box->setAttribute(Qt::WA_DeleteOnClose);
        auto result = awaitFinished(box);
        QVERIFY(QTest::qWaitForWindowExposed(box));
        auto *title = box->findChild<QLabel *>(sheet::titleKey);
        QVERIFY(title && title->isVisible());
        QCOMPARE(title->text(), QStringLiteral("بستن نوبت"));
        const QRect titleAt = title->geometry();
        QVERIFY(box->rect().contains(titleAt));
        QVERIFY(!titleAt.intersects(box->findChild<QWidget *>(sheet::closeKey)->geometry()));
        // The body label is found by its text and must start at or below the title's bottom edge.
        for (QLabel *label : box->findChildren<QLabel *>())
            if (label != title && label->text() == QStringLiteral("نوبت بسته شود؟"))
                QVERIFY(label->geometry().top() >= titleAt.bottom());
        box->reject();
        QCOMPARE(waitTask(std::move(result)), int(QDialog::Rejected));
    }

    // A page is part of the window it was opened from: frameless, over the whole inside of
    // that window wherever it goes, with neither the close button nor the scrim of a sheet.
    void aPageCoversItsWindow()
    {
        QWidget window;
        window.setGeometry(40, 60, 800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *page = new QDialog(&window);
        // Marking the dialog a page swaps the sheet treatment for one covering the window, so it
        // gets neither close button nor scrim.
        sheet::markPage(page);
        auto result = awaitFinished(page);
        QVERIFY(QTest::qWaitForWindowExposed(page));
        QVERIFY(page->windowFlags() & Qt::FramelessWindowHint);
        // QTRY because the page takes its geometry from the window through later events, both at
        // first and after the move and resize below.
        QTRY_COMPARE(page->geometry(), window.geometry());
        QVERIFY(!page->findChild<QWidget *>(sheet::closeKey));
        QVERIFY(!window.findChild<QWidget *>(sheet::scrimKey));
        window.setGeometry(10, 20, 1000, 700);
        QTRY_COMPARE(page->geometry(), window.geometry());
        page->reject();
        QCOMPARE(waitTask(std::move(result)), int(QDialog::Rejected));
        // This page has no delete-on-close, so it is deleted here by hand.
        delete page;
    }

    void railItems_data()
    {
        QTest::addColumn<bool>("invoices");
        QTest::addColumn<QStringList>("names");
        // The order is compared exactly, so the rail must create its items in this order; without
        // invoices only the invoices item drops out.
        QTest::newRow("with invoices")
            << true
            << QStringList {"rail-sale", "rail-invoices", "rail-held", "rail-price", "rail-report",
                   "rail-settings", "till-sign-out"};
        QTest::newRow("without invoices") << false
                                          << QStringList {"rail-sale", "rail-held", "rail-price",
                                                 "rail-report", "rail-settings", "till-sign-out"};
    }
    void railItems()
    {
        QFETCH(bool, invoices);
        QFETCH(QStringList, names);
        // The held section is chosen, both callbacks are empty, no held count is given, and the
        // invoices flag comes from the row.
        DeskRail rail(TillSection::held, {}, {}, 0, invoices);
        QStringList found;
        for (const _RailItem *item : rail.findChildren<_RailItem *>())
            found << item->objectName();
        QCOMPARE(found, names);
        // Only the chosen section is selected; the sale item must not be.
        QVERIFY(named<_RailItem>(&rail, QStringLiteral("rail-held"))->isSelected());
        QVERIFY(!named<_RailItem>(&rail, QStringLiteral("rail-sale"))->isSelected());
        QCOMPARE(named<_RailItem>(&rail, QStringLiteral("till-sign-out"))->text(),
            QStringLiteral("خروج"));
    }

    // A held count of zero shows no badge text at all, and twelve shows in Persian digits; the
    // sale item never carries a badge.
    void railHeldCount_data()
    {
        QTest::addColumn<int>("held");
        QTest::addColumn<QString>("tag");
        QTest::newRow("none") << 0 << "";
        QTest::newRow("twelve") << 12 << "۱۲";
    }
    void railHeldCount()
    {
        QFETCH(int, held);
        QFETCH(QString, tag);
        DeskRail rail(TillSection::sale, {}, {}, held, true);
        QCOMPARE(named<_RailItem>(&rail, QStringLiteral("rail-held"))->badgeText(), tag);
        QCOMPARE(named<_RailItem>(&rail, QStringLiteral("rail-sale"))->badgeText(), QString());
    }

    void railReportsTaps()
    {
        QList<TillSection> chosen;
        int signOuts = 0;
        // The rail starts on sale with 3 held; callbacks record each chosen section and count
        // sign-outs.
        DeskRail rail(
            TillSection::sale, [&](TillSection s) { chosen << s; }, [&] { ++signOuts; }, 3, true);
        rail.resize(76, 700);
        rail.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rail));
        QTest::mouseClick(named<QWidget>(&rail, QStringLiteral("rail-held")), Qt::LeftButton);
        // The sale item is already selected, yet tapping it must still report sale, as the
        // expected list shows.
        QTest::mouseClick(named<QWidget>(&rail, QStringLiteral("rail-sale")), Qt::LeftButton);
        QTest::mouseClick(named<QWidget>(&rail, QStringLiteral("till-sign-out")), Qt::LeftButton);
        QCOMPARE(chosen, (QList<TillSection> {TillSection::held, TillSection::sale}));
        QCOMPARE(signOuts, 1);
        // The section text is the enum's qualified name, not a label for people.
        QCOMPARE(sectionText(TillSection::held), QStringLiteral("TillSection.held"));
    }

    // A key cap inside a right-to-left row keeps left-to-right direction, so a name such as F9 is
    // not mirrored.
    void keyCapStaysLeftToRight()
    {
        QWidget row;
        row.setLayoutDirection(Qt::RightToLeft);
        auto *layout = new QHBoxLayout(&row);
        auto *cap = new KeyCap(QStringLiteral("F9"));
        layout->addWidget(cap);
        layout->addWidget(new QLabel(QStringLiteral("ثبت فروش")));
        QCOMPARE(cap->keyName(), QStringLiteral("F9"));
        QCOMPARE(cap->layoutDirection(), Qt::LeftToRight);
    }

    // Six hints at 200 pixels can't fit; the hints row keeps its own size hint, wider than the
    // bar, while the bar stays 36 pixels high, so the hints are cut off rather than wrapped to a
    // second line.
    void statusBarCutsHintsInsteadOfWrapping()
    {
        QList<QPair<QString, QString>> hints;
        for (const char *key : {"F1", "F2", "F3", "F8", "F9", "Esc"})
            hints.append({QLatin1String(key), QStringLiteral("راهنمای کلید")});
        DeskStatusBar bar(hints);
        bar.resize(200, 36);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        auto *row = named<QWidget>(&bar, QStringLiteral("status-hints"));
        QCOMPARE(row->size(), row->sizeHint());
        QVERIFY(row->width() > bar.width());
        QCOMPARE(bar.height(), 36);
    }

    void deskWho_data()
    {
        QTest::addColumn<bool>("offline");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("chip");
        QTest::addColumn<int>("tone");
        QTest::newRow("online") << false << QStringLiteral("نیما صالحی") << "وصل به سرور"
                                << int(Tone::success);
        // The offline row has no name; a missing name must remove both the name and the place
        // label even though a place is passed.
        QTest::newRow("offline") << true << QString() << "اینترنت قطع است" << int(Tone::danger);
    }
    void deskWho()
    {
        QFETCH(bool, offline);
        QFETCH(QString, name);
        QFETCH(QString, chip);
        QFETCH(int, tone);
        // An empty name from the data row becomes nullopt, the form the widget takes for an
        // unknown user.
        DeskWho who(name.isEmpty() ? std::nullopt : std::optional(name),
            QStringLiteral("انبار مرکزی"), offline);
        auto *status = named<StatusChip>(&who, QStringLiteral("till-connection"));
        QCOMPARE(status->text(), chip);
        QCOMPARE(int(status->tone()), tone);
        QCOMPARE(named<QLabel>(&who, QStringLiteral("who-name")) != nullptr, !name.isEmpty());
        QCOMPARE(named<QLabel>(&who, QStringLiteral("who-place")) != nullptr, !name.isEmpty());
    }

    void amountDisplay()
    {
        // With no amount and no unit the figure shows an em dash instead of an empty line.
        AmountDisplay none({QStringLiteral("مبلغ قابل پرداخت"), {}, std::nullopt, std::nullopt, {},
            QStringLiteral("till-total")});
        QCOMPARE(named<FitLine>(&none, QStringLiteral("till-total"))->text(), QStringLiteral("—"));

        AmountDisplay message({QStringLiteral("مبلغ"), QStringLiteral("۳ قلم"),
            QStringLiteral("۱۰٬۰۰۰"), QStringLiteral("تومان"),
            QStringLiteral("در حال قیمت‌گذاری"), QStringLiteral("till-total")});
        // A message replaces the figure line entirely; the note still shows in its own label.
        QVERIFY(!named<FitLine>(&message, QStringLiteral("till-total")));
        QCOMPARE(named<QLabel>(&message, QStringLiteral("amount-message"))->text(),
            QStringLiteral("در حال قیمت‌گذاری"));
        QCOMPARE(named<QLabel>(&message, QStringLiteral("amount-note"))->text(),
            QStringLiteral("۳ قلم"));

        AmountDisplay amount({QStringLiteral("مبلغ"), {}, QStringLiteral("۱۰٬۰۰۰"),
            QStringLiteral("تومان"), {}, QStringLiteral("till-total")});
        // Amount and unit are joined with one space on the figure line.
        QCOMPARE(named<FitLine>(&amount, QStringLiteral("till-total"))->text(),
            QStringLiteral("۱۰٬۰۰۰ تومان"));
    }

    void segmentedAndTabsReportTaps()
    {
        QVariantList picked;
        int tabTaps = 0;
        QWidget host;
        auto *column = new QVBoxLayout(&host);
        // The segments start on 80; clicking 58 and then 80 must report both values in order.
        auto *choice = new Segmented(
            {{58, QStringLiteral("۵۸ میلی‌متر")},
                {80, QStringLiteral("۸۰ میلی‌متر")}},
            80, [&](const QVariant &value) { picked << value; }, true);
        auto *tab = new DeskTab(QStringLiteral("همه"), false, [&] { ++tabTaps; });
        column->addWidget(choice);
        column->addWidget(tab);
        host.resize(320, 120);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        const auto segments = choice->findChildren<QAbstractButton *>();
        QCOMPARE(segments.size(), 2);
        QTest::mouseClick(segments.at(0), Qt::LeftButton);
        QTest::mouseClick(segments.at(1), Qt::LeftButton);
        QCOMPARE(picked, (QVariantList {58, 80}));
        // Segments share the width equally, whatever their labels.
        QCOMPARE(segments.at(0)->width(), segments.at(1)->width());
        QTest::mouseClick(tab, Qt::LeftButton);
        QCOMPARE(tabTaps, 1);
    }

    // One sheet with every element and desktop part, a row per tone, for people to look at.
    void sheet()
    {
        QWidget sheet;
        // Filled background, so the screenshot shows the palette colour behind the widgets rather
        // than transparency.
        sheet.setAutoFillBackground(true);
        auto *outer = new QHBoxLayout(&sheet);
        outer->setContentsMargins(0, 0, 0, 0);
        // The rail stands at the start side, as in the till.
        outer->addWidget(new DeskRail(
            TillSection::sale, [](TillSection) {}, [] {}, 12, true));
        auto *body = new QWidget;
        outer->addWidget(body, 1);
        auto *grid = new QGridLayout(body);
        grid->setContentsMargins(16, 16, 16, 16);
        grid->setHorizontalSpacing(14);
        grid->setVerticalSpacing(10);
        int row = 0;
        // One grid row per tone, seven columns wide, so every element appears in every tone side
        // by side.
        for (const Tone tone : allTones()) {
            const QString name = QLatin1String(toneName(tone));
            grid->addWidget(new QLabel(name), row, 0);
            grid->addWidget(new IconTile(QStringLiteral("storefront"), tone, 48, true), row, 1);
            grid->addWidget(new IconTile(QStringLiteral("receipt_long"), tone, 40, false), row, 2);
            grid->addWidget(new StatusChip(QStringLiteral("پرداخت شده"), tone), row, 3);
            grid->addWidget(
                new NoticeBox(
                    QStringLiteral(
                        "اینترنت قطع است؛ قیمت‌ها از فهرست همین "
                        "رایانه است."),
                    tone, QStringLiteral("cloud_off")),
                row, 4);
            // The last argument is true only for the brand tone, so one shortcut per sheet shows
            // that variant.
            grid->addWidget(new Shortcut(
                                QStringLiteral("undo"), QStringLiteral("مرجوعی"), [] {}, tone,
                                tone == Tone::brand),
                row, 5);
            grid->addWidget(new ZvRow(new IconTile(QStringLiteral("receipt_long"), tone, 40),
                                QStringLiteral("فاکتور ۱۲۳۴"),
                                {QStringLiteral("امروز ۱۰:۴۵"), QStringLiteral("۱۲۵٬۰۰۰ تومان"),
                                    new StatusChip(QStringLiteral("وضعیت"), tone), [] {}, true}),
                row, 6);
            ++row;
        }
        // Below the tone rows, the remaining elements span several columns, placed by row and
        // column spans in the same grid.
        grid->addWidget(
            new Panel(new InfoRow(QStringLiteral("جمع کل"), QStringLiteral("۱۲۵٬۰۰۰ تومان"),
                          QColor::fromRgb(colors::success), true),
                QStringLiteral("پرداخت")),
            row, 0, 1, 3);
        grid->addWidget(new ZvCard(new BigAmount(QStringLiteral("۱۲۵٬۰۰۰"), QStringLiteral("تومان"),
                                       QColor::fromRgb(colors::ink)),
                            16),
            row, 3, 1, 2);
        grid->addWidget(new ListGroup({new InfoRow(QStringLiteral("تخفیف"), QStringLiteral("۵٬۰۰۰"),
                                           QColor::fromRgb(colors::danger)),
                            new InfoRow(QStringLiteral("مانده"), QStringLiteral("۲٬۰۰۰"),
                                QColor::fromRgb(colors::warning)),
                            new InfoRow(QStringLiteral("پرداخت شده"), QStringLiteral("۱۰٬۰۰۰"),
                                QColor::fromRgb(colors::success))}),
            row, 5, 1, 2);
        ++row;
        auto *figures = new QWidget;
        auto *figureRow = new QHBoxLayout(figures);
        figureRow->addWidget(new Figure(QStringLiteral("فروش امروز"), QStringLiteral("۳٬۴۵۰٬۰۰۰"),
            QColor::fromRgb(colors::success)));
        figureRow->addWidget(new Figure(QStringLiteral("مانده"), QStringLiteral("۱۲٬۰۰۰"),
            QColor::fromRgb(colors::warning), true));
        grid->addWidget(figures, row, 0, 1, 3);
        grid->addWidget(
            new BarTitle(QStringLiteral("فاکتور ۱۲۳۴"), QStringLiteral("مشتری: علی رضایی"), true),
            row, 3, 1, 2);
        auto *steps = new QWidget;
        auto *stepRow = new QHBoxLayout(steps);
        stepRow->addWidget(new _StepButton(
            QStringLiteral("add"), [] {}, true));
        stepRow->addWidget(new _StepButton(
            QStringLiteral("remove"), [] {}, false));
        stepRow->addWidget(new _StepButton(
            QStringLiteral("delete"), [] {}, false));
        stepRow->addWidget(new KeyCap(QStringLiteral("F9")));
        stepRow->addWidget(new KeyCap(QStringLiteral("Esc")));
        grid->addWidget(steps, row, 5, 1, 2);
        ++row;
        grid->addWidget(new FooterBar(new MainButton(
                            QStringLiteral("ثبت فروش"), [] {}, QColor::fromRgb(colors::brand),
                            QStringLiteral("sell"))),
            row, 0, 1, 3);
        grid->addWidget(new MainButton(QStringLiteral("غیرفعال"), {},
                            QColor::fromRgb(colors::brand), QStringLiteral("off")),
            row, 3, 1, 2);
        auto *tabs = new QWidget;
        auto *tabRow = new QHBoxLayout(tabs);
        tabRow->addWidget(new DeskTab(QStringLiteral("همه"), true, [] {}));
        tabRow->addWidget(new DeskTab(QStringLiteral("پرداخت نشده"), false, [] {}));
        tabRow->addWidget(new Segmented({{QStringLiteral("cash"), QStringLiteral("نقد")},
                                            {QStringLiteral("card"), QStringLiteral("کارت")},
                                            {QStringLiteral("credit"), QStringLiteral("نسیه")}},
            QStringLiteral("card"), [](QVariant) {}));
        grid->addWidget(tabs, row, 5, 1, 2);
        ++row;
        grid->addWidget(new AmountDisplay({QStringLiteral("مبلغ قابل پرداخت"),
                            QStringLiteral("۳ قلم"), QStringLiteral("۱٬۲۵۰٬۰۰۰"),
                            QStringLiteral("تومان"), {}, QStringLiteral("till-total")}),
            row, 0, 1, 3);
        grid->addWidget(new AmountDisplay({QStringLiteral("مبلغ قابل پرداخت"), {}, std::nullopt,
                            std::nullopt, {}, {}}),
            row, 3, 1, 2);
        grid->addWidget(new DeskCard(new DeskWho(
                            QStringLiteral("نیما صالحی"), QStringLiteral("انبار مرکزی"), false)),
            row, 5);
        grid->addWidget(new DeskCard(new DeskWho(std::nullopt, std::nullopt, true)), row, 6);
        ++row;
        grid->addWidget(
            new DeskPageBar(QStringLiteral("فروش"), QStringLiteral("سوپرمارکت زلورا · انبار مرکزی"),
                {new DeskTab(QStringLiteral("قیمت"), false, [] {})},
                {new DeskWho(QStringLiteral("سارا نادری"), {}, false)}),
            row, 0, 1, 7);
        ++row;
        grid->addWidget(new DeskStatusBar({{QStringLiteral("F9"), QStringLiteral("ثبت فروش")},
                                              {QStringLiteral("F8"), QStringLiteral("نگه داشتن")},
                                              {QStringLiteral("Esc"), QStringLiteral("پاک کردن")}},
                            {new StatusChip(QStringLiteral("نسخهٔ ۱.۰.۶"), Tone::neutral)}),
            row, 0, 1, 7);
        ++row;
        auto *empty = new EmptyState(
            QStringLiteral("inventory_2"), QStringLiteral("کالایی پیدا نشد."), [] {});
        empty->setMinimumHeight(300);
        grid->addWidget(empty, row, 0, 1, 4);
        // The sheet is sized large enough for every row before the screenshot is saved as
        // kit-sheet.
        sheet.resize(1500, 1450);
        saveScreenshot(&sheet, QStringLiteral("kit-sheet"));
    }

    // A mnemonic is never drawn as a line under a letter: in Persian it cuts the word.
    void mnemonicsAreNotUnderlined()
    {
        QWidget page;
        auto *column = new QVBoxLayout(&page);
        // The ampersand marks a mnemonic, and the buddy makes the label treat it as one.
        auto *marked = new QLabel(QStringLiteral("ن&ام:"));
        auto *plain = new QLabel(QStringLiteral("نام:"));
        column->addWidget(marked);
        column->addWidget(plain);
        marked->setBuddy(new QLineEdit(&page));
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Pixel-identical images prove neither an underline nor the ampersand itself is drawn.
        QCOMPARE(marked->grab().toImage(), plain->grab().toImage());
    }

    // A notch of the wheel over a drop-down, spin box or slider never changes it, focused or
    // not; the page behind it scrolls instead. Scroll bars scroll.
    void theWheelNeverChangesAChoice()
    {
        // A scroll area with 2000 pixels of spacing below the controls, so the page has room to
        // scroll when a notch reaches it.
        QScrollArea page;
        page.resize(400, 300);
        auto *inside = new QWidget;
        auto *column = new QVBoxLayout(inside);
        auto *box = new QComboBox;
        box->addItems({QStringLiteral("صندوق اصلی"), QStringLiteral("صندوق دوم")});
        auto *copies = new QSpinBox;
        copies->setValue(3);
        auto *slider = new QSlider(Qt::Horizontal);
        slider->setValue(50);
        auto *date = new QDateEdit(QDate(2026, 12, 17));
        for (QWidget *widget : std::initializer_list<QWidget *> {box, copies, slider, date})
            column->addWidget(widget);
        column->addSpacing(2000);
        page.setWidget(inside);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.activateWindow();
        // The window must be active, since the focused case is one of those checked.
        QVERIFY(QTest::qWaitForWindowActive(&page));

        int tried = 0;
        // An empty string means no choice moved; the count of 4 shows the drop-down, spin box,
        // slider and date edit were all tried.
        QCOMPARE(wheelMovedAChoice(&page, &tried), QString());
        QCOMPARE(tried, 4);
        QCOMPARE(box->currentIndex(), 0);
        QCOMPARE(copies->value(), 3);
        // The notch went on to the page: it scrolled.
        page.verticalScrollBar()->setValue(0);
        box->setFocus();
        wheelNotch(box);
        // With the drop-down focused, a notch over it must still scroll the page and leave the
        // choice where it was.
        QVERIFY(page.verticalScrollBar()->value() > 0);
        QCOMPARE(box->currentIndex(), 0);
        // A notch over the scroll bar itself must move it.
        QVERIFY(wheelNotch(page.verticalScrollBar()));
    }
};

QTEST_MAIN(KitTest)
#include "tst_kit.moc"
