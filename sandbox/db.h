#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>

namespace sandbox {

class Db;

// A prepared statement, reset on every bind cycle. Columns and parameters count from 0 and 1.
class Stmt
{
public:
    Stmt(Db &db, const char *sql);
    ~Stmt();
    Stmt(const Stmt &) = delete;
    Stmt &operator=(const Stmt &) = delete;

    Stmt &bind(int index, std::int64_t value);
    Stmt &bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
    Stmt &bind(int index, double value);
    Stmt &bind(int index, const std::string &value);
    Stmt &bind(int index, const char *value) { return bind(index, std::string(value)); }
    Stmt &bindNull(int index);
    template <typename T> Stmt &bind(int index, const std::optional<T> &value)
    {
        return value ? bind(index, *value) : bindNull(index);
    }

    bool step(); // true while a row is there
    void run(); // step to the end, then reset
    void reset();
    sqlite3_stmt *raw() const { return m_stmt; }

    std::int64_t integer(int column) const;
    double real(int column) const;
    std::string text(int column) const;
    bool isNull(int column) const;
    std::optional<std::int64_t> optInteger(int column) const;
    std::optional<std::string> optText(int column) const;

private:
    Db &m_db;
    sqlite3_stmt *m_stmt = nullptr;
    bool m_done = false;
};

class Db
{
public:
    explicit Db(const std::string &path);
    ~Db();
    Db(const Db &) = delete;
    Db &operator=(const Db &) = delete;

    sqlite3 *handle() const { return m_db; }
    void exec(const char *sql);
    std::int64_t lastId() const;
    int changes() const;

    // Single-value helpers for the common short queries.
    std::int64_t scalar(const char *sql, std::int64_t arg = 0);
    std::string meta(const std::string &key, const std::string &fallback = {});
    void setMeta(const std::string &key, const std::string &value);
    // The catalogue's change counter; every change to a good takes the next value.
    std::int64_t nextRev();

    [[noreturn]] void fail(const char *what) const;

private:
    sqlite3 *m_db = nullptr;
};

void createSchema(Db &db);
void createIndexes(Db &db);
void dropAll(Db &db);

} // namespace sandbox
