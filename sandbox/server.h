#pragma once

#include "control.h"
#include "db.h"
#include "options.h"
#include "util.h"

#include <functional>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace httplib {
struct Request;
struct Response;
class Server;
} // namespace httplib

namespace sandbox {

struct User
{
    std::int64_t id = 0;
    std::string email;
    std::string name;
    std::string shopName;
    std::string unit;
    std::set<std::string> permissions;
    bool has(const std::string &permission) const { return permissions.count(permission) > 0; }
};

struct Reply
{
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
};

Reply ok(const json &body, int status = 200);

class App;

struct Ctx
{
    const httplib::Request &req;
    App &app;
    Db &db;
    std::vector<std::string> params;
    json body = json::object();
    std::optional<User> user;

    bool hasQuery(const char *name) const;
    std::string query(const char *name) const;
    // An id from the query, none when absent; refuses with 422 when it is not one.
    std::optional<std::int64_t> queryId(const char *name, const std::string &text) const;
    // An id from the path; one no row can have is refused with 404.
    std::int64_t param(size_t index) const;
    // The signed-in user, refused with 403 unless they hold one of the permissions.
    const User &need(std::initializer_list<const char *> anyOf) const;
};

using Handler = std::function<Reply(Ctx &)>;

struct Route
{
    std::string method;
    std::regex pattern;
    bool open = false; // no bearer token needed
    Handler handler;
};

class Router
{
public:
    void add(const char *method, const char *pattern, Handler handler, bool open = false);
    const std::vector<Route> &routes() const { return m_routes; }

private:
    std::vector<Route> m_routes;
};

struct Switches
{
    bool catalogue = true; // off: /pos/catalogue answers 404
    bool shifts = true; // off: /pos/shift answers 404
    bool shiftRequired = false;
    // Sales (not quotes or the catalogue) priced this many percent above the list.
    double saleMarkupPercent = 0;
    // Sales holding this good are refused with 422.
    std::optional<std::int64_t> refuseVariant;
};

class App
{
public:
    App(Options options, Db &db);

    Options options;
    Db &db;
    std::mutex mutex; // one writer at a time; SQLite work and shared state
    Switches switches;
    std::optional<json> release; // set from the control API; overrides --release
    Faults faults;
    Recorder recorder;
    std::function<std::string(const json &invoice)> renderPdf;

    void seed(); // fresh schema and seed data; caller holds the mutex
    void reset(); // back to the seed, faults and switches cleared; caller holds the mutex

    // Binds 127.0.0.1 and returns the port, or -1.
    int bind(httplib::Server &server);

private:
    Router m_api;
    Router m_control;
    void handle(const httplib::Request &req, httplib::Response &res);
    Reply dispatch(const Router &router, const httplib::Request &req, const std::string &path);
};

} // namespace sandbox
