#pragma once

#include "desktop/shift_desk.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "desktop/store.h"

#include <functional>
#include <optional>
#include <vector>

class MainButton;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class ShiftDesk;
class ShiftLog;

// What the printed shift report needs from the section; the rest (the shop, the cashier, the
// paper) the host knows.
struct ShiftReportPrint
{
    std::optional<qint64> countedRial; // none when the drawer has not been counted
    QString from; // the log's start, as a clock
    QString to; // now, as a clock
};

// The shift report section: the local log's figures, and the drawer card that counts the
// drawer and opens and closes shifts, at the service when it keeps them, locally otherwise.
class ReportSection : public QWidget
{
    Q_OBJECT
public:
    static inline const QString offlineKey = QStringLiteral("shift-offline");
    static inline const QString requiredKey = QStringLiteral("shift-required");
    static inline const QString openingKey = QStringLiteral("shift-opening");
    static inline const QString openKey = QStringLiteral("shift-open");
    static inline const QString expectedKey = QStringLiteral("shift-expected");
    static inline const QString floatKey = QStringLiteral("shift-float");
    static inline const QString countedKey = QStringLiteral("shift-counted");
    static inline const QString differenceKey = QStringLiteral("shift-difference");
    static inline const QString printKey = QStringLiteral("shift-print");
    static inline const QString closeKey = QStringLiteral("shift-close");
    static inline const QString closeYesKey = QStringLiteral("shift-close-yes");
    static inline const QString floatInputKey = QStringLiteral("shift-float-input");
    static inline const QString floatApplyKey = QStringLiteral("shift-float-apply");
    static inline const QString refundsKey = QStringLiteral("shift-refunds");
    static inline const QString movesKey = QStringLiteral("shift-moves");
    static inline const QString moveKey = QStringLiteral("shift-move");
    static inline const QString movedKey = QStringLiteral("shift-moved");
    static inline const QString movesNoteKey = QStringLiteral("shift-moves-note");
    static inline const QString countNotesKey = QStringLiteral("shift-count-notes");
    static inline const QString openNotesKey = QStringLiteral("shift-open-notes");

    // What the drawer card offers beside counting: cash in and out, and counting by note.
    struct DrawerTools
    {
        std::function<void()> moveCash; // asks for cash in or out; none: not offered
        std::function<std::vector<qint64>()> notes; // the notes in rials; none: not offered
    };

    using Print = std::function<void(const ShiftReportPrint &)>;
    using Say = std::function<void(const QString &)>;

    // `print` lays the report out and prints it, telling its own failures; `say` shows a short
    // message at the bottom of the window.
    ReportSection(ShiftDesk &desk, ShiftLog &log, QString unit, Print print, Say say,
        QWidget *parent = nullptr);

    void setDrawerTools(DrawerTools tools);

protected:
    // Each time the section is opened it asks the service for the shift as it is now.
    void showEvent(QShowEvent *event) override;

private:
    // What the drawer card shows, but for the busy state; the card is rebuilt only when it
    // changes, so that typing in its fields is never interrupted.
    struct Drawer
    {
        bool closed = false; // the service keeps shifts and none is open
        bool required = false;
        bool atService = false;
        qint64 expected = 0;
        qint64 opening = 0;
        qint64 cashSales = 0;
        qint64 voided = 0;
        qint64 moved = 0; // cash put in less cash taken out by hand
        bool tools = false;
        bool operator==(const Drawer &) const = default;
    };

    Drawer _drawerShown() const;
    void _render();
    void _renderDrawer();
    QWidget *_report();
    QWidget *_figures();
    QWidget *_sales();
    QWidget *_offline(); // none without sales made offline
    QWidget *_refunds(); // none without voids or returns of the shift's sales
    QWidget *_closedDrawer();
    QWidget *_drawer();
    void _showDifference();
    std::optional<qint64> _countedRial() const;
    QString _unitWord() const;

    QCoro::Task<> _open();
    QCoro::Task<> _close();
    QCoro::Task<> _closeOnServer();
    // Another till closed the service's shift a moment before: its close, when the service
    // told it, is said as that till's.
    QCoro::Task<> _closedElsewhere(std::optional<DrawerShift> closed);
    QCoro::Task<> _editFloat();
    void _print();
    void _say(const QString &text);
    QWidget *_moves(); // none without cash put in or taken out by hand
    QWidget *_notesButton(bool closing, QWidget *parent);
    QCoro::Task<> _countNotes(bool closing);

    ShiftDesk &m_desk;
    ShiftLog &m_log;
    QString m_unit;
    Print m_print;
    Say m_say;

    QLineEdit *m_counted;
    QLineEdit *m_opening;
    QScrollArea *m_start;
    QScrollArea *m_end;
    std::optional<Drawer> m_drawerNow;
    QPointer<QVBoxLayout> m_differenceSlot;
    QPointer<QWidget> m_difference;
    QPointer<MainButton> m_action; // "shift-open" or "shift-close"
    DrawerTools m_tools;
    std::vector<NoteCount> m_openCount; // counted for the shift about to open
    QPointer<QWidget> m_movesNote;
};
