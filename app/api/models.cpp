/*
 * Reads the service's JSON into choices and invoice summaries, one member per field. How a missing
 * or mistyped field is treated is left to the json helpers each call names.
 */
#include "models.h"

Option Option::fromJson(const json::Json &entry)
{
    return {json::requiredInteger(entry, "id"), json::textForm(entry, "name"),
        json::flag(entry, "is_default")};
}

// Each element of the array under `key` goes through fromJson, so a list carries the same rules as
// a single option.
std::vector<Option> Option::listFrom(const json::Json &object, std::string_view key)
{
    return json::listOf(object, key, &Option::fromJson);
}

InvoiceSummary InvoiceSummary::fromJson(const json::Json &object)
{
    InvoiceSummary summary;
    summary.id = json::requiredInteger(object, "id");
    summary.number = json::optTextForm(object, "number");
    summary.type = json::textForm(object, "type");
    summary.typeLabel = json::textForm(object, "type_label");
    summary.status = json::textForm(object, "status");
    summary.statusLabel = json::textForm(object, "status_label");
    summary.date = json::optText(object, "date");
    summary.contactId = json::optInteger(object, "contact_id");
    summary.contact = json::optText(object, "contact");
    summary.externalRef = json::optText(object, "external_ref");
    summary.totalRial = json::integer(object, "total_rial");
    summary.paidRial = json::integer(object, "paid_rial");
    summary.remainingRial = json::integer(object, "remaining_rial");
    return summary;
}
