#pragma once

#include "desktop/printing.h"
#include "desktop/receipt_data.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class Catalogue;
class QScrollArea;
class TillPrefs;
struct TillSettings;
class Updater;

// The till's settings on this computer: the printer and the receipt, the price list kept here
// with a button to reload it, the program's version with the self-update's state, and a sample
// receipt in the chosen width with a test print.
class SettingsSection : public QWidget
{
    Q_OBJECT
public:
    static inline const QString printerKey = QStringLiteral("set-printer");
    static inline const QString paperKey = QStringLiteral("set-paper");
    static inline const QString autoPrintKey = QStringLiteral("set-auto-print");
    static inline const QString copiesKey = QStringLiteral("set-copies");
    static inline const QString showChangeKey = QStringLiteral("set-show-change");
    static inline const QString offlineSalesKey = QStringLiteral("set-offline-sales");
    static inline const QString footerKey = QStringLiteral("set-footer");
    static inline const QString keptKey = QStringLiteral("set-kept");
    static inline const QString keptNoteKey = QStringLiteral("set-kept-note");
    static inline const QString refreshKey = QStringLiteral("set-refresh");
    static inline const QString notOfferedKey = QStringLiteral("set-not-offered");
    static inline const QString versionKey = QStringLiteral("set-version");
    static inline const QString updateLineKey = QStringLiteral("set-update-line");
    static inline const QString paperChipKey = QStringLiteral("set-paper-chip");
    static inline const QString sampleKey = QStringLiteral("set-sample");
    static inline const QString testPrintKey = QStringLiteral("set-test-print");
    static inline const QString footerDialogKey = QStringLiteral("set-footer-dialog");
    static inline const QString footerInputKey = QStringLiteral("set-footer-input");
    static inline const QString footerCountKey = QStringLiteral("set-footer-count");
    static inline const QString footerSaveKey = QStringLiteral("set-footer-save");
    static inline const QString escposLinkKey = QStringLiteral("set-escpos-link");
    static inline const QString escposAddressKey = QStringLiteral("set-escpos-address");
    static inline const QString escposPortKey = QStringLiteral("set-escpos-port");
    static inline const QString escposDotsKey = QStringLiteral("set-escpos-dots");
    static inline const QString drawerKey = QStringLiteral("set-drawer");
    static inline const QString drawerPinKey = QStringLiteral("set-drawer-pin");
    static inline const QString drawerTimeKey = QStringLiteral("set-drawer-time");
    static inline const QString drawerQueueKey = QStringLiteral("set-drawer-queue");
    static inline const QString notesKey = QStringLiteral("set-notes");
    static inline const QString notesInputKey = QStringLiteral("set-notes-input");
    static inline const QString notesSaveKey = QStringLiteral("set-notes-save");
    static inline const QString testSentKey = QStringLiteral("set-test-sent");
    // The printer drop-down's entry for a counter printer reached without a driver.
    static inline const QString escposEntry = QStringLiteral("ESC/POS");
    static constexpr int footerLimit = 120;

    // What the test print tells of a page sent to a counter printer.
    static QString sentText(const EscposSent &sent);

    // Reloads the whole price list; empty when that cannot run now (offline, no warehouse).
    using Refresh = std::function<QCoro::Task<>()>;

    // `shop` is the name printed on the sample; `updater` is none when the root keeps none.
    SettingsSection(TillPrefs &prefs, Catalogue &catalogue, QString unit, QString shop,
        Updater *updater, QWidget *parent = nullptr);

    // What the sale screen learns as it goes: whether a reload can run, and whether the
    // service offers the whole price list at all.
    void setRefresh(Refresh refresh);
    void setNotOffered(bool notOffered);

    // The version row's subtitle for the self-update's state.
    static QString updateLine(const Updater *updater);
    // The receipt shown as a sample and printed as a test, dated now.
    ReceiptData sample() const;

protected:
    // Each time the section is opened it asks for the installed printers.
    void showEvent(QShowEvent *event) override;

private:
    void _render();
    QWidget *_list();
    QWidget *_printerRows();
    QWidget *_priceRows();
    QWidget *_sampleCard();
    QWidget *_printerChoice();
    QWidget *_counterRows(); // the counter printer's link and width, the drawer, the notes
    QCoro::Task<> _editNotes();

    QCoro::Task<> _loadPrinters();
    QCoro::Task<> _editFooter();
    QCoro::Task<> _refresh();
    void _testPrint();
    void _change(std::function<void(TillSettings &)> edit);

    TillPrefs &m_prefs;
    Catalogue &m_catalogue;
    QString m_unit;
    QString m_shop;
    QPointer<Updater> m_updater;
    Refresh m_refreshAction;
    bool m_notOffered = false;
    QStringList m_printers;
    bool m_refreshing = false;
    QString m_sent; // what the last test print sent to a counter printer

    QScrollArea *m_start;
    QScrollArea *m_end;
};
