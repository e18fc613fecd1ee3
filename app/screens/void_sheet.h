#pragma once

#include "api/invoices.h"

#include <QCoroTask>
#include <QDialog>

#include <optional>
#include <vector>

class LabeledField;
class MainButton;
class QLabel;
class Session;

// Voids an invoice: the reason, and what happens to money already moved for it. An invoice the
// service refuses to void shows only why. Deletes itself when closed.
class VoidSheet : public QDialog
{
    Q_OBJECT
public:
    static inline const QString key = QStringLiteral("void-sheet");
    static inline const QString refusalKey = QStringLiteral("void-refusal");
    static inline const QString reasonKey = QStringLiteral("void-reason");
    static inline const QString handlingKey = QStringLiteral("void-handling-"); // + the key
    static inline const QString errorKey = QStringLiteral("void-error");
    static inline const QString confirmKey = QStringLiteral("confirm-void");

    VoidSheet(Session &session, const InvoiceDetail &invoice, QWidget *parent);

Q_SIGNALS:
    void voided(); // the service voided it; the caller reloads

private:
    QCoro::Task<> _void();
    void _render();

    Session &m_session;
    qint64 m_id;
    std::vector<KeyLabel> m_handling;
    std::optional<QString> m_chosen;
    bool m_busy = false;
    std::optional<QString> m_error;

    LabeledField *m_reason = nullptr;
    QLabel *m_errorLine = nullptr;
    MainButton *m_confirm = nullptr;
};
