/*
 * Shows a bar for an update the Updater offers, tearing down and rebuilding its whole row on every
 * changed signal and on each local state flip. While the updater's stage is installing, the row
 * shows a spinner. While confirming, it shows "later" and "yes" buttons. Otherwise it shows an
 * offer, required or failed message with an install button. Pressing "yes" runs _install, which
 * awaits the updater and either lets the program quit or returns to the offer with a failure
 * message.
 */
#include "update_banner.h"

#include "async.h"
#include "desktop/updater.h"
#include "format.h"
#include "ui/icons.h"
#include "ui/spinner.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/tone.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace {

// The object name is the key that lets a row's buttons be told apart, e.g. "update-install".
QPushButton *action(
    const QString &label, const QString &key, Tone tone, bool filled, QWidget *parent)
{
    auto *button = new QPushButton(label, parent);
    button->setObjectName(key);
    button->setProperty("zvButton", filled ? buttonLook::filled : buttonLook::text);
    button->setProperty("zvTone", toneName(tone));
    button->setProperty("zvSize", "compact");
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

UpdateBanner::UpdateBanner(Updater *updater, QWidget *parent)
    : QWidget(parent)
    , m_updater(updater)
    , m_row(new QHBoxLayout(this))
{
    setObjectName(QStringLiteral("update-banner"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_row->setContentsMargins(16, 8, 16, 8);
    m_row->setSpacing(10);
    // Without an updater nothing ever triggers a rebuild, and the one rebuild below hides the
    // banner.
    if (updater)
        connect(updater, &Updater::changed, this, &UpdateBanner::_rebuild);
    // Sets the first visibility and content from the updater's current stage.
    _rebuild();
}

void UpdateBanner::clear()
{
    // takeAt(0) returns null once the row is empty, which ends the loop.
    while (QLayoutItem *item = m_row->takeAt(0)) {
        // The tapped button may be among them, still inside its own click: let it go later,
        // but out of the banner now, so that nothing finds the old row by its name.
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // Frees only the layout item; the widget is freed by deleteLater above.
        delete item;
    }
}

void UpdateBanner::_rebuild()
{
    clear();
    const Updater *updater = m_updater.data();
    // Any stage other than ready or installing, or no release at all, hides the bar.
    const bool offered = updater && updater->release()
        && (updater->stage() == UpdateStage::ready || updater->stage() == UpdateStage::installing);
    if (!offered) {
        hide();
        return;
    }

    const Release &release = *updater->release();
    // With requiredBuild 42 and currentBuild 40 the tone is warning; an absent requiredBuild
    // parses as 0 and gives info.
    const Tone tone = release.requiredBuild > updater->currentBuild() ? Tone::warning : Tone::info;
    const QColor strong = strongColor(tone);
    // Kept for paintEvent, which paints it behind the row.
    m_fill = softColor(tone);

    auto *glyph = new QLabel(this);
    glyph->setPixmap(icons::pixmap(QStringLiteral("system_update"), strong, 20));
    glyph->setFixedSize(20, 20);
    m_row->addWidget(glyph, 0, Qt::AlignVCenter);

    const QString version = format::faDigits(release.version);
    QString text;
    QList<QWidget *> actions;
    // The installing stage takes precedence over m_confirming, so the spinner shows even if the
    // confirmation is still set.
    if (updater->stage() == UpdateStage::installing) {
        text = QStringLiteral(
            "در حال نصب نسخهٔ تازه؛ "
            "برنامه الان بسته و دوباره باز می‌شود.");
        actions << new Spinner(strong, 18, this);
    } else if (m_confirming) {
        text = QStringLiteral(
            "برنامه چند لحظه بسته و دوباره باز می‌شود. "
            "فاکتور نیمه‌کاره و فاکتورهای منتظر پاک "
            "می‌شوند.");
        auto *later
            = action(QStringLiteral("بعداً"), QStringLiteral("update-later"), tone, false, this);
        connect(later, &QPushButton::clicked, this, [this] {
            m_confirming = false;
            _rebuild();
        });
        auto *yes
            = action(QStringLiteral("بله، نصب کن"), QStringLiteral("update-yes"), tone, true, this);
        connect(yes, &QPushButton::clicked, this, [this] { spawn(_install()); });
        // The installer is being checked: another press would be refused as a failure, and
        // "later" can no longer stop what has begun.
        later->setEnabled(!m_installing);
        yes->setEnabled(!m_installing);
        actions << later << yes;
    } else {
        // A failed start takes precedence over the required or ready wording.
        if (m_failedToStart)
            text = QStringLiteral("نصب شروع نشد. دوباره امتحان کنید.");
        else if (release.requiredBuild > updater->currentBuild())
            text = QStringLiteral("برای ادامهٔ کار باید نسخهٔ %1 صندوق نصب شود.").arg(version);
        else
            text = QStringLiteral("نسخهٔ %1 صندوق آماده است.").arg(version);
        auto *install = action(
            QStringLiteral("نصب نسخهٔ تازه"), QStringLiteral("update-install"), tone, true, this);
        connect(install, &QPushButton::clicked, this, [this] {
            // The install button only moves to the confirmation step; it also clears the previous
            // failure.
            m_confirming = true;
            m_failedToStart = false;
            _rebuild();
        });
        actions << install;
    }

    auto *message = textLabel(text, TextStyle::strongBody, strong, this);
    message->setObjectName(QStringLiteral("update-text"));
    m_row->addWidget(message, 1);
    for (QWidget *widget : actions)
        m_row->addWidget(widget, 0, Qt::AlignVCenter);
    show();
    update();
}

QCoro::Task<> UpdateBanner::_install()
{
    QPointer<UpdateBanner> self(this);
    QPointer<Updater> updater = m_updater;
    // m_installing turns repeated presses into no-ops.
    if (!updater || m_installing)
        co_return;
    m_installing = true;
    _rebuild();
    const bool installed = co_await updater->install();
    // On success the launcher has quit the program. If the banner is gone, its members must not be
    // touched.
    if (!self || installed)
        co_return;
    m_installing = false;
    m_confirming = false;
    m_failedToStart = true;
    // A failed install already made the updater emit changed while m_installing was true, leaving
    // both buttons disabled. This rebuild restores the offer.
    _rebuild();
}

void UpdateBanner::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), m_fill);
}
