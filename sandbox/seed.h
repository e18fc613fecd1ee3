#pragma once

#include "db.h"
#include "options.h"

#include <string>

namespace sandbox {

// Fills a fresh schema with the seed named in the options; the caller holds a transaction.
void seedDatabase(Db &db, const Options &options);

// The 13th digit of an EAN-13 code from its first twelve.
char ean13Check(const std::string &first12);

} // namespace sandbox
