/*
 * Wraps SQLite in two classes: Db owns the connection and turns every SQLite error into
 * std::runtime_error, and Stmt owns one prepared statement tied to a Db. A Stmt is bound, then
 * stepped until step returns false, then read column by column. Once a run has ended, the next
 * bind or step resets the statement, so one Stmt can be reused in a loop. Db adds one-value
 * queries, a meta key-value table and the rev counter, and the free functions create, index or
 * drop the schema.
 */
#include "db.h"

#include <stdexcept>
#include <vector>

namespace sandbox {

Stmt::Stmt(Db &db, const char *sql)
    : m_db(db)
{
    // A statement that fails to compile throws, with SQLite's message and the SQL text in it.
    if (sqlite3_prepare_v2(db.handle(), sql, -1, &m_stmt, nullptr) != SQLITE_OK)
        db.fail(sql);
}

Stmt::~Stmt()
{
    sqlite3_finalize(m_stmt);
}

Stmt &Stmt::bind(int index, std::int64_t value)
{
    // After a finished run the statement is reset before binding. sqlite3_reset keeps earlier
    // bindings, so any parameter that is not rebound keeps its last value.
    if (m_done)
        reset();
    sqlite3_bind_int64(m_stmt, index, value);
    return *this;
}

Stmt &Stmt::bind(int index, double value)
{
    if (m_done)
        reset();
    sqlite3_bind_double(m_stmt, index, value);
    return *this;
}

Stmt &Stmt::bind(int index, const std::string &value)
{
    if (m_done)
        reset();
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's string may go away right after
    // bind.
    sqlite3_bind_text(
        m_stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    return *this;
}

Stmt &Stmt::bindNull(int index)
{
    if (m_done)
        reset();
    sqlite3_bind_null(m_stmt, index);
    return *this;
}

bool Stmt::step()
{
    // A step after a finished run starts the query over from its first row.
    if (m_done)
        reset();
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    // Any end marks the run finished, whether SQLITE_DONE or an error, and an error then throws.
    m_done = true;
    if (rc != SQLITE_DONE)
        m_db.fail("step");
    return false;
}

void Stmt::run()
{
    // Steps past every row, which is how an INSERT or UPDATE is carried out, then resets for the
    // next binding.
    while (step()) { }
    reset();
}

void Stmt::reset()
{
    sqlite3_reset(m_stmt);
    m_done = false;
}

std::int64_t Stmt::integer(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

double Stmt::real(int column) const
{
    return sqlite3_column_double(m_stmt, column);
}

std::string Stmt::text(int column) const
{
    const auto *raw = sqlite3_column_text(m_stmt, column);
    // A NULL column gives an empty string. The byte count keeps any embedded zero bytes and saves
    // a length scan.
    return raw ? std::string(reinterpret_cast<const char *>(raw),
               static_cast<size_t>(sqlite3_column_bytes(m_stmt, column)))
               : std::string();
}

bool Stmt::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

std::optional<std::int64_t> Stmt::optInteger(int column) const
{
    if (isNull(column))
        return std::nullopt;
    return integer(column);
}

std::optional<std::string> Stmt::optText(int column) const
{
    if (isNull(column))
        return std::nullopt;
    return text(column);
}

Db::Db(const std::string &path)
{
    if (sqlite3_open(path.c_str(), &m_db) != SQLITE_OK)
        fail("open");
    // SQLite enforces foreign keys per connection, so each open turns them on.
    exec("PRAGMA foreign_keys = ON");
    // Only a file database gets WAL and NORMAL sync; ":memory:" keeps SQLite's defaults.
    if (path != ":memory:") {
        exec("PRAGMA journal_mode = WAL");
        exec("PRAGMA synchronous = NORMAL");
    }
}

Db::~Db()
{
    sqlite3_close_v2(m_db);
}

void Db::exec(const char *sql)
{
    char *error = nullptr;
    // sqlite3_exec runs every statement in the text. Its error string is copied and freed before
    // the throw.
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "exec";
        sqlite3_free(error);
        throw std::runtime_error(message + " in: " + sql);
    }
}

std::int64_t Db::lastId() const
{
    // Gives the rowid of this connection's latest insert; callers read it straight after their own
    // insert.
    return sqlite3_last_insert_rowid(m_db);
}

int Db::changes() const
{
    // Counts the rows changed by the most recent INSERT, UPDATE or DELETE on this connection.
    return sqlite3_changes(m_db);
}

std::int64_t Db::scalar(const char *sql, std::int64_t arg)
{
    Stmt stmt(*this, sql);
    // The argument is bound only when the SQL has a parameter, so parameterless counts ignore it.
    // No row gives 0, which the COUNT callers read as none.
    if (sqlite3_bind_parameter_count(stmt.raw()) > 0)
        stmt.bind(1, arg);
    return stmt.step() ? stmt.integer(0) : 0;
}

std::string Db::meta(const std::string &key, const std::string &fallback)
{
    Stmt stmt(*this, "SELECT value FROM meta WHERE key = ?");
    stmt.bind(1, key);
    // A missing key gives the fallback, which is empty unless one is passed.
    return stmt.step() ? stmt.text(0) : fallback;
}

void Db::setMeta(const std::string &key, const std::string &value)
{
    Stmt stmt(*this,
        "INSERT INTO meta(key, value) VALUES(?, ?) "
        "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    stmt.bind(1, key).bind(2, value).run();
}

std::int64_t Db::nextRev()
{
    // rev is kept as text in meta. With none stored, the first call returns 1 and stores "1".
    const std::int64_t rev = std::stoll(meta("rev", "0")) + 1;
    setMeta("rev", std::to_string(rev));
    return rev;
}

void Db::fail(const char *what) const
{
    // Throws with the connection's latest SQLite error and the name of what failed, e.g. "(step)"
    // or the SQL text.
    throw std::runtime_error(std::string(sqlite3_errmsg(m_db)) + " (" + what + ")");
}

} // namespace sandbox

namespace sandbox {

void createSchema(Db &db)
{
    // Every CREATE uses IF NOT EXISTS, so this runs against a new or an existing database alike;
    // the checks after it add the columns an older file lacks.
    db.exec(R"sql(
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS users(id INTEGER PRIMARY KEY, email TEXT UNIQUE NOT NULL,
    name TEXT NOT NULL, salt TEXT NOT NULL, password_hash TEXT NOT NULL,
    permissions TEXT NOT NULL, shop_name TEXT NOT NULL, unit TEXT NOT NULL,
    code_hash TEXT);
CREATE TABLE IF NOT EXISTS recovery_codes(user_id INTEGER NOT NULL, code_hash TEXT NOT NULL,
    used INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS tokens(hash TEXT PRIMARY KEY, user_id INTEGER NOT NULL,
    revoked INTEGER NOT NULL DEFAULT 0, device TEXT, created_at TEXT);
CREATE TABLE IF NOT EXISTS warehouses(id INTEGER PRIMARY KEY, name TEXT NOT NULL,
    is_default INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS accounts(id INTEGER PRIMARY KEY, kind TEXT NOT NULL,
    name TEXT NOT NULL, is_default INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS terminals(id INTEGER PRIMARY KEY, name TEXT NOT NULL,
    bank_account_id INTEGER, is_default INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS checkbooks(id INTEGER PRIMARY KEY, bank_account_id INTEGER NOT NULL,
    name TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS sellers(id INTEGER PRIMARY KEY, name TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS contacts(id INTEGER PRIMARY KEY, name TEXT NOT NULL, mobile TEXT,
    kind TEXT NOT NULL, balance_rial INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS variants(id INTEGER PRIMARY KEY, name TEXT NOT NULL, sku TEXT,
    unit TEXT, price_rial INTEGER NOT NULL, rev INTEGER NOT NULL DEFAULT 0,
    gone INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS barcodes(variant_id INTEGER NOT NULL, code TEXT NOT NULL,
    main INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS stock(variant_id INTEGER NOT NULL, warehouse_id INTEGER NOT NULL,
    qty REAL NOT NULL, PRIMARY KEY(variant_id, warehouse_id)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS invoices(id INTEGER PRIMARY KEY, number TEXT, type TEXT NOT NULL,
    status TEXT NOT NULL, date TEXT, contact_id INTEGER, warehouse_id INTEGER,
    parent_id INTEGER, shift_id INTEGER, seller_id INTEGER, method TEXT,
    subtotal_rial INTEGER NOT NULL DEFAULT 0, discount_rial INTEGER NOT NULL DEFAULT 0,
    vat_rial INTEGER NOT NULL DEFAULT 0, shipping_rial INTEGER NOT NULL DEFAULT 0,
    total_rial INTEGER NOT NULL DEFAULT 0, paid_rial INTEGER NOT NULL DEFAULT 0,
    notes TEXT, void_reason TEXT, void_handling TEXT, created_at TEXT);
CREATE TABLE IF NOT EXISTS invoice_lines(id INTEGER PRIMARY KEY, invoice_id INTEGER NOT NULL,
    variant_id INTEGER, parent_line_id INTEGER, name TEXT NOT NULL, description TEXT,
    unit TEXT, qty REAL NOT NULL, returned_qty REAL NOT NULL DEFAULT 0,
    unit_price_rial INTEGER NOT NULL, discount_rial INTEGER NOT NULL DEFAULT 0,
    vat_rial INTEGER NOT NULL DEFAULT 0, total_rial INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS payments(id INTEGER PRIMARY KEY, number TEXT NOT NULL,
    direction TEXT NOT NULL, contact_id INTEGER, method TEXT NOT NULL, account_id INTEGER,
    terminal_id INTEGER, amount_rial INTEGER NOT NULL, on_account_rial INTEGER NOT NULL DEFAULT 0,
    date TEXT, reference TEXT, cheque_due_date TEXT, cheque_sayadi TEXT, cheque_bank TEXT,
    checkbook_id INTEGER, shift_id INTEGER);
CREATE TABLE IF NOT EXISTS allocations(payment_id INTEGER NOT NULL, invoice_id INTEGER NOT NULL,
    amount_rial INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS shifts(id INTEGER PRIMARY KEY, opened_at TEXT NOT NULL,
    opening_cash_rial INTEGER NOT NULL, closed_at TEXT, counted_cash_rial INTEGER,
    cash_sales_rial INTEGER, difference_rial INTEGER);
CREATE TABLE IF NOT EXISTS replies(scope TEXT NOT NULL, key TEXT NOT NULL, status INTEGER NOT NULL,
    body TEXT NOT NULL, user_id INTEGER, PRIMARY KEY(scope, key)) WITHOUT ROWID;
)sql");
    // A database of an earlier version: its payments belong to no shift.
    if (db.scalar("SELECT COUNT(*) FROM pragma_table_info('payments') WHERE name = 'shift_id'")
        == 0)
        db.exec("ALTER TABLE payments ADD COLUMN shift_id INTEGER");
    // Nor do its stored replies have an owner.
    if (db.scalar("SELECT COUNT(*) FROM pragma_table_info('replies') WHERE name = 'user_id'") == 0)
        db.exec("ALTER TABLE replies ADD COLUMN user_id INTEGER");
}

// Built after a seed's bulk insert: filling indexes row by row costs more than building them once.
void createIndexes(Db &db)
{
    // IF NOT EXISTS leaves indexes that are already there alone, so calling this again does
    // nothing more.
    db.exec(R"sql(
CREATE INDEX IF NOT EXISTS barcodes_code ON barcodes(code);
CREATE INDEX IF NOT EXISTS barcodes_variant ON barcodes(variant_id);
CREATE INDEX IF NOT EXISTS variants_rev ON variants(rev);
CREATE INDEX IF NOT EXISTS variants_sku ON variants(sku);
CREATE INDEX IF NOT EXISTS lines_invoice ON invoice_lines(invoice_id);
CREATE INDEX IF NOT EXISTS allocations_invoice ON allocations(invoice_id);
)sql");
}

void dropAll(Db &db)
{
    std::vector<std::string> tables;
    {
        // Table names are gathered, and the listing statement finalized at the end of this block,
        // before any DROP runs, so no read on the schema is open while tables are dropped.
        Stmt stmt(db, "SELECT name FROM sqlite_master WHERE type = 'table'");
        while (stmt.step())
            tables.push_back(stmt.text(0));
    }
    for (const auto &table : tables)
        db.exec(("DROP TABLE IF EXISTS \"" + table + "\"").c_str());
}

} // namespace sandbox
