/*
 * Fills a fresh database with a demo shop: five user accounts, a fixed set of warehouses, money
 * accounts, card terminals and sellers, then, unless the seed is "empty", forty customers and six
 * suppliers, generated goods with barcodes and stock, and thirty past invoices with payments.
 * seedDatabase runs the steps in an order the later ones rely on: seedGoods stocks warehouses 1
 * and 2 from seedShop, and seedHistory reads contact and variant ids written before it. Goods,
 * contacts and history are computed from the fixed tables and the loop index, so the shop comes
 * out the same each run; only the salts and the "epoch" meta value are random.
 */
#include "seed.h"

#include "invoices.h"
#include "util.h"

#include <array>
#include <cstdio>
#include <vector>

namespace sandbox {

// Weights alternate 1, 3, 1, … from the first digit, and the check digit lifts the sum to the next
// multiple of ten: a sum of 57 gives 3, a sum of 60 gives 0 through the outer modulo. Expects at
// least twelve ASCII digits.
char ean13Check(const std::string &first12)
{
    int sum = 0;
    for (size_t i = 0; i < 12; ++i)
        sum += (first12[i] - '0') * (i % 2 == 0 ? 1 : 3);
    return static_cast<char>('0' + (10 - sum % 10) % 10);
}

namespace {

struct Base
{
    const char *name;
    const char *unit;
    std::int64_t priceRial; // for the smallest size
    bool weighed; // sold by weight: fractional stock, no printed code
};

// Everyday goods of a neighbourhood shop.
const std::array<Base, 48> kBases = {{
    {"شیر کم‌چرب", "بطری", 280000, false},
    {"ماست پرچرب", "سطل", 420000, false},
    {"پنیر سفید", "بسته", 650000, false},
    {"کره حیوانی", "بسته", 900000, false},
    {"دوغ گازدار", "بطری", 210000, false},
    {"نان تست", "بسته", 350000, false},
    {"برنج هاشمی", "کیلوگرم", 1200000, true},
    {"عدس", "کیلوگرم", 700000, true},
    {"لوبیا چیتی", "کیلوگرم", 950000, true},
    {"نخود", "کیلوگرم", 800000, true},
    {"شکر", "کیلوگرم", 450000, true},
    {"چای سیاه", "بسته", 1800000, false},
    {"قهوه فوری", "شیشه", 2200000, false},
    {"روغن آفتابگردان", "بطری", 1500000, false},
    {"رب گوجه‌فرنگی", "قوطی", 520000, false},
    {"کنسرو تن ماهی", "قوطی", 980000, false},
    {"ماکارونی", "بسته", 380000, false},
    {"آب معدنی", "بطری", 90000, false},
    {"نوشابه", "بطری", 250000, false},
    {"آبمیوه پرتقال", "پاکت", 330000, false},
    {"بیسکویت", "بسته", 150000, false},
    {"شکلات تلخ", "عدد", 400000, false},
    {"پفک", "بسته", 120000, false},
    {"چیپس", "بسته", 180000, false},
    {"خرما", "کیلوگرم", 1100000, true},
    {"گردو", "کیلوگرم", 4500000, true},
    {"پسته", "کیلوگرم", 9000000, true},
    {"زعفران", "مثقال", 3500000, false},
    {"صابون", "عدد", 160000, false},
    {"شامپو", "بطری", 850000, false},
    {"خمیر دندان", "عدد", 550000, false},
    {"دستمال کاغذی", "بسته", 300000, false},
    {"مایع ظرفشویی", "بطری", 480000, false},
    {"پودر لباسشویی", "بسته", 1300000, false},
    {"سیب قرمز", "کیلوگرم", 600000, true},
    {"پرتقال", "کیلوگرم", 550000, true},
    {"خیار", "کیلوگرم", 300000, true},
    {"گوجه‌فرنگی", "کیلوگرم", 350000, true},
    {"سیب‌زمینی", "کیلوگرم", 250000, true},
    {"پیاز", "کیلوگرم", 200000, true},
    {"تخم‌مرغ", "شانه", 1600000, false},
    {"سوسیس", "بسته", 1400000, false},
    {"عسل", "شیشه", 2600000, false},
    {"مربای آلبالو", "شیشه", 700000, false},
    {"سرکه", "بطری", 220000, false},
    {"نمک", "بسته", 80000, false},
    {"زردچوبه", "بسته", 350000, false},
    {"باتری قلمی", "بسته", 450000, false},
}};

// Second axis of the generated goods: 48 bases × 16 brands × 5 sizes give 3840 distinct names.
const std::array<const char *, 16> kBrands = {"زلورا", "دشت", "کوهپایه", "البرز", "سپید", "مهرگان",
    "تابان", "آوا", "نیکان", "پارس", "آرین", "گلستان", "بهار", "سحر", "رویا", "نوین"};

// factor scales the base's smallest-size price, so the largest size costs five times the smallest
// before rounding.
struct Size
{
    const char *name;
    double factor;
};
const std::array<Size, 5> kSizes = {{
    {"کوچک", 1.0},
    {"متوسط", 1.8},
    {"بزرگ", 2.6},
    {"خانواده", 3.5},
    {"اقتصادی", 5.0},
}};

// seedContacts pairs these two lists with different strides, so names do not repeat in lockstep.
const std::array<const char *, 20> kFirstNames
    = {"علی", "مریم", "حسین", "زهرا", "رضا", "فاطمه", "محمد", "سارا", "مهدی", "نرگس", "امیر",
        "لیلا", "سعید", "الهام", "حمید", "شیرین", "کامران", "پریسا", "بهرام", "نسرین"};
const std::array<const char *, 20> kLastNames
    = {"رضایی", "احمدی", "کریمی", "محمدی", "حسینی", "موسوی", "جعفری", "کاظمی", "رحیمی", "صادقی",
        "نوری", "قاسمی", "شریفی", "باقری", "طاهری", "یوسفی", "عباسی", "فرهادی", "اکبری", "سلیمانی"};

// A three-digit prefix and the serial, zero-padded to nine digits after reducing it modulo 10^9,
// give the twelve digits; the check digit is appended. Serial 100000001 with "626" gives
// "626100000001" plus its check.
std::string eanFor(std::int64_t serial, const char *prefix)
{
    char first12[16];
    std::snprintf(
        first12, sizeof first12, "%s%09lld", prefix, static_cast<long long>(serial % 1000000000));
    std::string code = first12;
    return code + ean13Check(code);
}

// The salt goes before the secret; the password, the two-factor code and the recovery code all use
// this form.
std::string salted(const std::string &salt, const std::string &secret)
{
    return sha256Hex(salt + secret);
}

// Every account shares options.password; the permission lists are comma-separated, the form read
// back when a token is turned into a user.
void seedUsers(Db &db, const Options &options)
{
    const std::string all = "pos.view,pos.create,sales_invoices.view,payments.create";
    struct Account
    {
        const char *email;
        const char *name;
        std::string permissions;
        const char *shop;
        const char *unit;
        bool twoFactor;
    };
    const std::vector<Account> accounts = {
        {"owner@zelvora.test", "نیما صالحی", all, "سوپرمارکت زلورا", "toman", false},
        {"viewer@zelvora.test", "سارا نادری", "pos.view", "سوپرمارکت زلورا", "toman", false},
        {"clerk@zelvora.test", "کاوه مرادی", "reports.view", "سوپرمارکت زلورا", "toman", false},
        {"2fa@zelvora.test", "الهام کیانی", all, "سوپرمارکت زلورا", "toman", true},
        {"rial@zelvora.test", "بهرام توکلی", all, "فروشگاه ریالی زلورا", "rial", false},
    };
    Stmt user(db,
        "INSERT INTO users(email, name, salt, password_hash, permissions, shop_name, "
        "unit, code_hash) VALUES(?, ?, ?, ?, ?, ?, ?, ?)");
    Stmt recovery(db, "INSERT INTO recovery_codes(user_id, code_hash) VALUES(?, ?)");
    for (const auto &a : accounts) {
        // A fresh salt for each account, so equal passwords still store different hashes.
        const std::string salt = randomHex(8);
        user.bind(1, a.email)
            .bind(2, a.name)
            .bind(3, salt)
            .bind(4, salted(salt, options.password))
            .bind(5, a.permissions)
            .bind(6, a.shop)
            .bind(7, a.unit);
        // A NULL code_hash marks an account without two-factor sign-in.
        if (a.twoFactor)
            user.bind(8, salted(salt, options.twoFactorCode));
        else
            user.bindNull(8);
        user.run();
        // lastId must be read right after the user insert, before any other insert changes it.
        if (a.twoFactor)
            recovery.bind(1, db.lastId()).bind(2, salted(salt, options.recoveryCode)).run();
    }
}

// Ids are fixed because later steps name them: stock goes to warehouses 1 and 2, history payments
// use account 1 (cash) and 3 (bank), and each terminal points at a bank account.
void seedShop(Db &db)
{
    db.exec(R"sql(
INSERT INTO warehouses(id, name, is_default) VALUES
    (1, 'انبار فروشگاه', 1), (2, 'انبار مرکزی', 0);
INSERT INTO accounts(id, kind, name, is_default) VALUES
    (1, 'cash', 'صندوق اصلی', 1), (2, 'cash', 'صندوق دوم', 0),
    (3, 'bank', 'بانک ملت - جاری', 1), (4, 'bank', 'بانک ملی - سپرده', 0);
INSERT INTO terminals(id, name, bank_account_id, is_default) VALUES
    (1, 'کارتخوان ملت', 3, 1), (2, 'کارتخوان سامان', 4, 0);
INSERT INTO checkbooks(id, bank_account_id, name) VALUES (1, 3, 'دسته‌چک ملت ۱۴۰۳');
INSERT INTO sellers(id, name) VALUES (1, 'علی رضایی'), (2, 'مریم احمدی'), (3, 'حسین کریمی');
INSERT INTO contacts(id, name, mobile, kind) VALUES (1, 'مشتری متفرقه', NULL, 'guest');
)sql");
}

// Forty customers, every fifth (i % 5 == 4) without a mobile, then six suppliers through the same
// statement, which is rebound in full each time.
void seedContacts(Db &db)
{
    Stmt stmt(db, "INSERT INTO contacts(name, mobile, kind) VALUES(?, ?, ?)");
    for (int i = 0; i < 40; ++i) {
        const std::string name = std::string(kFirstNames[i % kFirstNames.size()]) + " "
            + kLastNames[(i * 7 + 3) % kLastNames.size()];
        stmt.bind(1, name);
        if (i % 5 == 4) {
            stmt.bindNull(2); // not everyone leaves a number
        } else {
            char mobile[16];
            // The modulo binds before the addition, so the seven digits run from 1000000 up; i = 1
            // gives "09121007919".
            std::snprintf(mobile, sizeof mobile, "0912%07d", 1000000 + i * 7919 % 8999999);
            stmt.bind(2, std::string(mobile));
        }
        stmt.bind(3, "customer").run();
    }
    for (const char *supplier : {"پخش البرز", "لبنیات کوهپایه", "بازرگانی تابان", "پخش گلستان",
             "شرکت نیکان", "عمده‌فروشی پارس"})
        stmt.bind(1, supplier).bindNull(2).bind(3, "supplier").run();
}

// Goods are made from fixed tables, so every run of a seed gives the same shop.
void seedGoods(Db &db, int count, bool big)
{
    Stmt variant(db,
        "INSERT INTO variants(id, name, sku, unit, price_rial, rev) "
        "VALUES(?, ?, ?, ?, ?, 0)");
    Stmt code(db, "INSERT INTO barcodes(variant_id, code, main) VALUES(?, ?, ?)");
    Stmt stock(db, "INSERT INTO stock(variant_id, warehouse_id, qty) VALUES(?, ?, ?)");

    // Index i walks the tables like a mixed-radix number: base changes every step, brand every 48,
    // size every 768. For i = 100: base 4, brand 2, size 0.
    const int combos = static_cast<int>(kBases.size() * kBrands.size() * kSizes.size());
    for (int i = 0; i < count; ++i) {
        const std::int64_t id = i + 1;
        const Base &base = kBases[i % kBases.size()];
        const char *brand = kBrands[(i / kBases.size()) % kBrands.size()];
        const Size &size = kSizes[(i / (kBases.size() * kBrands.size())) % kSizes.size()];
        std::string name = std::string(base.name) + " " + brand + " " + size.name;
        // Past 3840 the combinations repeat, so a numbered suffix keeps names distinct; i = 3840
        // gets 2.
        if (i >= combos)
            name += " طرح " + faDigits(std::to_string(i / combos + 1));
        char sku[24];
        // The big seed needs six digits for its 100000 goods.
        std::snprintf(sku, sizeof sku, big ? "ZB-%06d" : "ZL-%05d", i + 1);
        // Price is base times size factor, plus 0 to 60000 by i % 7, truncated to a whole thousand
        // rial.
        const std::int64_t price
            = (static_cast<std::int64_t>(base.priceRial * size.factor) + (i % 7) * 10000) / 1000
            * 1000;
        variant.bind(1, id)
            .bind(2, name)
            .bind(3, std::string(sku))
            .bind(4, base.unit)
            .bind(5, price)
            .run();

        // Weighed goods get a printed code only at every third index; the first code of a good is
        // its main one.
        if (!base.weighed || i % 3 == 0) {
            code.bind(1, id).bind(2, eanFor(100000000 + id, "626")).bind(3, 1).run();
            // The extra codes use serial ranges 2×10^8 and 3×10^8 and another prefix, so they
            // never meet a main code.
            if (i % 97 == 5) {
                // Older packaging still on the shelf carries other codes.
                code.bind(1, id).bind(2, eanFor(200000000 + id, "626")).bind(3, 0).run();
                code.bind(1, id).bind(2, eanFor(300000000 + id, "627")).bind(3, 0).run();
            }
        }

        double shop = 0, central = 0;
        if (base.weighed) {
            // (i*37) % 160 / 4 ranges 0 to 39.75; the central figure steps in halves up to 199.5.
            // Packaged goods stay whole: 0–59 and 0–239.
            shop = static_cast<double>((i * 37) % 160) / 4.0; // quarters of a kilo
            central = static_cast<double>((i * 53) % 400) / 2.0;
        } else {
            shop = (i * 31) % 60;
            central = (i * 17) % 240;
        }
        if (i % 11 == 3)
            shop = 0; // sold out on the floor
        if (i == 17)
            central = -2; // sold ahead of a delivery
        // Each good gets exactly two stock rows, one per warehouse.
        stock.bind(1, id).bind(2, 1).bind(3, shop).run();
        stock.bind(1, id).bind(2, 2).bind(3, central).run();
    }
    // Goods 10 and 11 must exist; serial 999999 lies below every generated serial, so the shared
    // code clashes with nothing else.
    if (count >= 12) {
        // Two goods that a supplier printed with one and the same code.
        const std::string shared = eanFor(999999, "626");
        code.bind(1, 10).bind(2, shared).bind(3, 0).run();
        code.bind(1, 11).bind(2, shared).bind(3, 0).run();
    }
}

void seedHistory(Db &db)
{
    // Relies on seedContacts giving consecutive ids, so MIN(id) plus i % 12 or i % 3 lands on an
    // existing contact.
    const auto customers = db.scalar("SELECT MIN(id) FROM contacts WHERE kind = 'customer'");
    const auto suppliers = db.scalar("SELECT MIN(id) FROM contacts WHERE kind = 'supplier'");
    for (int i = 0; i < 30; ++i) {
        Priced priced;
        const int lineCount = 1 + i % 4;
        for (int l = 0; l < lineCount; ++l) {
            // Variant ids stay in 1–200; a missing one (a smaller shop) is skipped when step finds
            // no row.
            const std::int64_t variantId = 1 + (i * 13 + l * 29) % 200;
            Stmt v(db, "SELECT name, unit, price_rial FROM variants WHERE id = ?");
            v.bind(1, variantId);
            if (!v.step())
                continue;
            PricedLine p;
            p.variantId = variantId;
            p.name = v.text(0);
            p.unit = v.optText(1);
            p.qty = 1 + (i + l) % 3;
            p.unitPriceRial = v.integer(2);
            p.grossRial = roundRial(static_cast<double>(p.unitPriceRial) * p.qty);
            priced.subtotalRial += p.grossRial;
            priced.lines.push_back(p);
        }
        settle(priced, i % 5 == 0 ? priced.subtotalRial / 20 : 0);

        NewInvoice in;
        // Invoices 9, 19 and 29 are purchases; sales with i % 4 == 3 have no contact and count as
        // walk-ins.
        in.type = i % 10 == 9 ? "purchase" : "sale";
        in.status = "unpaid";
        in.date = jalaliFromDays(45 - i);
        in.warehouseId = 1;
        if (in.type == "purchase")
            in.contactId = suppliers + i % 3;
        else if (i % 4 != 3)
            in.contactId = customers + i % 12;
        const std::int64_t id = insertInvoice(db, in, priced);
        refreshStatus(db, id);

        // Walk-in sales are paid at the counter; account customers pay some, all or nothing.
        std::int64_t paid = 0;
        // Walk-ins and i % 3 == 0 pay in full, i % 3 == 1 pays half cut to a thousand (535000
        // gives 267000), the rest pay nothing.
        if (!in.contactId || i % 3 == 0)
            paid = priced.totalRial;
        else if (i % 3 == 1)
            paid = priced.totalRial / 2 / 1000 * 1000;
        if (paid > 0) {
            NewPayment pay;
            pay.direction = in.type == "sale" ? "receive" : "pay";
            pay.contactId = in.contactId;
            // Method and account move together: cash goes to the cash box 1, card to bank account
            // 3.
            pay.method = i % 2 == 0 ? "cash" : "card";
            pay.accountId = i % 2 == 0 ? 1 : 3;
            pay.amountRial = paid;
            pay.date = in.date;
            // The whole amount is allocated to this one invoice.
            insertPayment(db, pay, {{id, paid}});
        }
    }
}

} // namespace

// Meta values go first; the "empty" seed still gets users and the shop, and "big" means 100000
// goods instead of 3000.
void seedDatabase(Db &db, const Options &options)
{
    db.setMeta("seed", options.seed);
    db.setMeta("epoch", randomHex(4));
    db.setMeta("rev", "0");
    seedUsers(db, options);
    seedShop(db);
    if (options.seed == "empty")
        return;
    seedContacts(db);
    seedGoods(db, options.seed == "big" ? 100000 : 3000, options.seed == "big");
    seedHistory(db);
}

} // namespace sandbox
