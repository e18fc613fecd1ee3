// The payment setup, the open invoices of a contact and a recorded payment's answer.
#include "api/payments.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const json::Json reply = fuzz::reply(data, size);
    fuzz::mayRefuse([&] { PaymentSetup::fromJson(reply); });
    fuzz::mayRefuse([&] { json::listOf(reply, "invoices", &OpenInvoice::fromJson); });
    fuzz::mayRefuse([&] { PaymentReceipt::fromJson(reply); });
    return 0;
}
