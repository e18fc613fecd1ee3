#pragma once

#include "util.h"

#include <string>

namespace sandbox {

// Loads the document font once; call on the Qt thread before the first render.
void loadPdfFont();

// The invoice as an A4 PDF: {"invoice": detail, "shop": name, "unit": "toman"|"rial"}.
// Uses QPainter, so it runs on the Qt thread.
std::string renderInvoicePdf(const json &doc);

} // namespace sandbox
