#pragma once

#include <QString>

class SaleScreenState;

// Everything the sale's option pills and choices show (discount, seller, cash box or bank,
// terminal, customer, methods and the lists they choose from), as one text: a view builds them
// again only when it changes.
QString optionsKey(const SaleScreenState &state);
