#pragma once

#include "json.h"

#include <QString>

#include <optional>
#include <vector>

// A choice offered by the service: a warehouse, cash box, account, terminal, seller, customer…
struct Option
{
    qint64 id = 0;
    QString name;
    bool isDefault = false;

    static Option fromJson(const json::Json &entry);
    static std::vector<Option> listFrom(const json::Json &object, std::string_view key);
    bool operator==(const Option &) const = default;
};

// The short form of an invoice: a recorded sale's `invoice`, a row of the list, a full
// invoice's head. Immutable; a member of a wrong type makes it unreadable (json::FormatError).
struct InvoiceSummary
{
    qint64 id = 0;
    std::optional<QString> number;
    QString type;
    QString typeLabel;
    QString status;
    QString statusLabel;
    std::optional<QString> date;
    std::optional<qint64> contactId;
    std::optional<QString> contact; // none for a walk-in customer
    std::optional<QString> externalRef;
    qint64 totalRial = 0;
    qint64 paidRial = 0;
    qint64 remainingRial = 0;

    static InvoiceSummary fromJson(const json::Json &object);
};
