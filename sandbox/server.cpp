#include "server.h"

#include "routes.h"
#include "seed.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <sstream>
#include <thread>

namespace sandbox {

Reply ok(const json &body, int status)
{
    // Recorded requests and stored names may hold bytes that are not UTF-8; they go out replaced.
    return Reply {
        status, body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json"};
}

bool Ctx::hasQuery(const char *name) const
{
    return req.has_param(name);
}

std::string Ctx::query(const char *name) const
{
    return req.get_param_value(name);
}

std::optional<std::int64_t> Ctx::queryId(const char *name, const std::string &text) const
{
    if (!hasQuery(name))
        return std::nullopt;
    const auto id = idFrom(query(name));
    if (!id)
        invalid(name, text);
    return id;
}

std::int64_t Ctx::param(size_t index) const
{
    const auto id = idFrom(params.at(index));
    if (!id)
        refuse(404, "این نشانی در سرویس نیست.");
    return *id;
}

const User &Ctx::need(std::initializer_list<const char *> anyOf) const
{
    for (const char *permission : anyOf)
        if (user->has(permission))
            return *user;
    refuse(403, "شما اجازهٔ این کار را ندارید.");
}

void Router::add(const char *method, const char *pattern, Handler handler, bool open)
{
    m_routes.push_back(Route {method, std::regex(pattern), open, std::move(handler)});
}

App::App(Options opts, Db &database)
    : options(std::move(opts))
    , db(database)
{
    authRoutes(m_api);
    posRoutes(m_api);
    catalogueRoutes(m_api);
    shiftRoutes(m_api);
    invoiceRoutes(m_api);
    paymentRoutes(m_api);
    releaseRoutes(m_api);
    controlRoutes(m_control);
}

void App::seed()
{
    createSchema(db);
    if (db.meta("seed").empty())
        seedDatabase(db, options);
    createIndexes(db);
}

void App::reset()
{
    dropAll(db);
    createSchema(db);
    seedDatabase(db, options);
    createIndexes(db);
    faults.clear();
    recorder.clear();
    switches = Switches {};
    release.reset();
}

namespace {

const char *kApiRoot = "/api/v1";
const char *kControlRoot = "/__sandbox";

std::optional<User> userForToken(Db &db, const std::string &token)
{
    Stmt stmt(db,
        "SELECT u.id, u.email, u.name, u.shop_name, u.unit, u.permissions "
        "FROM tokens t JOIN users u ON u.id = t.user_id "
        "WHERE t.hash = ? AND t.revoked = 0");
    stmt.bind(1, sha256Hex(token));
    if (!stmt.step())
        return std::nullopt;
    User user {stmt.integer(0), stmt.text(1), stmt.text(2), stmt.text(3), stmt.text(4), {}};
    std::istringstream permissions(stmt.text(5));
    for (std::string p; std::getline(permissions, p, ',');)
        if (!p.empty())
            user.permissions.insert(p);
    return user;
}

std::string bearer(const httplib::Request &req)
{
    const std::string header = req.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    if (header.compare(0, prefix.size(), prefix) != 0)
        return {};
    return trim(header.substr(prefix.size()));
}

// Ends the request's connection without a byte of reply: find its socket by the peer's port and
// shut it down, so the client sees the line drop the way a real network failure looks.
bool dropConnection(const httplib::Request &req)
{
    for (int fd = 3; fd < 4096; ++fd) {
        sockaddr_in peer {};
        socklen_t length = sizeof peer;
        if (getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &length) != 0)
            continue;
        if (peer.sin_family != AF_INET || ntohs(peer.sin_port) != req.remote_port)
            continue;
        sockaddr_in local {};
        length = sizeof local;
        if (getsockname(fd, reinterpret_cast<sockaddr *>(&local), &length) != 0
            || ntohs(local.sin_port) != req.local_port)
            continue;
        linger hard {1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        shutdown(fd, SHUT_RDWR);
        return true;
    }
    return false;
}

json recordOf(const httplib::Request &req)
{
    json headers = json::object();
    for (const auto &[name, value] : req.headers) {
        if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR"
            || name == "LOCAL_PORT")
            continue;
        headers[name] = value;
    }
    return json {
        {"method", req.method}, {"path", req.target}, {"headers", headers}, {"body", req.body}};
}

// Only larger replies are worth compressing; a price-list page is some 100 KB.
constexpr size_t kCompressFrom = 1024;

bool acceptsGzip(const httplib::Request &req)
{
    return req.get_header_value("Accept-Encoding").find("gzip") != std::string::npos;
}

// gzip at zlib's fastest level: a page takes a millisecond or two, where the library's own
// choice (Brotli at its default level for a client that accepts it) takes over 100 ms.
std::optional<std::string> gzipped(const std::string &body)
{
    z_stream stream {};
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    std::string out(deflateBound(&stream, uLong(body.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(body.data()));
    stream.avail_in = uInt(body.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        return std::nullopt;
    return out;
}

// The reply's body, compressed here when the client accepts gzip. A body handed over as a
// provider of known length is sent as it is, so the library never compresses it a second time.
void setBody(const httplib::Request &req, httplib::Response &res, const Reply &reply)
{
    std::optional<std::string> packed;
    if (reply.body.size() >= kCompressFrom && acceptsGzip(req))
        packed = gzipped(reply.body);
    if (!packed) {
        res.set_content(reply.body, reply.contentType.c_str());
        return;
    }
    res.set_header("Content-Encoding", "gzip");
    const auto body = std::make_shared<std::string>(std::move(*packed));
    res.set_content_provider(body->size(), reply.contentType.c_str(),
        [body](size_t offset, size_t length, httplib::DataSink &sink) {
            return sink.write(body->data() + offset, length);
        });
}

} // namespace

Reply App::dispatch(const Router &router, const httplib::Request &req, const std::string &path)
{
    bool pathKnown = false;
    for (const auto &route : router.routes()) {
        std::smatch match;
        if (!std::regex_match(path, match, route.pattern))
            continue;
        pathKnown = true;
        if (route.method != req.method)
            continue;

        Ctx ctx {req, *this, db, {}, json::object(), std::nullopt};
        for (size_t i = 1; i < match.size(); ++i)
            ctx.params.push_back(match[i].str());

        std::lock_guard lock(mutex);
        db.exec("BEGIN IMMEDIATE");
        try {
            if (!req.body.empty())
                ctx.body = parseBody(req.body);
            if (!route.open) {
                const std::string token = bearer(req);
                if (!token.empty())
                    ctx.user = userForToken(db, token);
                if (!ctx.user)
                    refuse(401, "نشست شما تمام شده است. دوباره وارد شوید.");
            }
            Reply reply = route.handler(ctx);
            db.exec("COMMIT");
            return reply;
        } catch (const Refusal &refusal) {
            db.exec("ROLLBACK");
            return ok(refusal.body, refusal.status);
        } catch (const std::exception &error) {
            db.exec("ROLLBACK");
            std::fprintf(
                stderr, "error in %s %s: %s\n", req.method.c_str(), req.path.c_str(), error.what());
            return ok(json {{"message", "خطای داخلی در سرویس آزمایشی."}}, 500);
        }
    }
    if (pathKnown)
        return ok(
            json {{"message",
                "این روش برای این نشانی پشتیبانی نمی‌شود."}},
            405);
    return ok(json {{"message", "این نشانی در سرویس نیست."}}, 404);
}

void App::handle(const httplib::Request &req, httplib::Response &res)
{
    const auto started = std::chrono::steady_clock::now();
    std::string outcome;
    Reply reply;

    const std::string &path = req.path;
    const std::string api = kApiRoot;
    if (path.compare(0, api.size(), api) == 0
        && (path.size() == api.size() || path[api.size()] == '/')) {
        const std::string inner = path.size() == api.size() ? "/" : path.substr(api.size());
        recorder.add(recordOf(req));
        const FaultHit hit = faults.take(req.method, inner);
        if (hit.delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(hit.delayMs));
        if (hit.act && hit.act->kind == "status") {
            reply = Reply {hit.act->status, hit.act->body, hit.act->contentType};
        } else if (hit.act && hit.act->kind == "close") {
            dropConnection(req);
            outcome = "dropped";
        } else {
            reply = dispatch(m_api, req, inner);
            if (hit.act && hit.act->kind == "drop_after_commit") {
                dropConnection(req);
                outcome = "dropped after " + std::to_string(reply.status);
            }
        }
    } else if (path.compare(0, std::strlen(kControlRoot), kControlRoot) == 0) {
        reply = dispatch(m_control, req, path);
    } else {
        reply = ok(json {{"message", "این نشانی در سرویس نیست."}}, 404);
    }

    if (outcome.empty()) {
        res.status = reply.status;
        setBody(req, res, reply);
        outcome = std::to_string(reply.status);
    } else {
        res.status = 500; // the socket is already shut; nothing of this reaches the client
    }

    if (!options.quiet) {
        // In hundredths: most answers take well under a millisecond.
        const std::chrono::duration<double, std::milli> ms
            = std::chrono::steady_clock::now() - started;
        // Method, path and outcome only: never the query's values, headers or body.
        std::fprintf(stderr, "%s %s %s %.2fms\n", req.method.c_str(), req.path.c_str(),
            outcome.c_str(), ms.count());
    }
}

int App::bind(httplib::Server &server)
{
    const auto handler
        = [this](const httplib::Request &req, httplib::Response &res) { handle(req, res); };
    server.Get(".*", handler);
    server.Post(".*", handler);
    server.Put(".*", handler);
    server.Patch(".*", handler);
    server.Delete(".*", handler);
    // A client that sends half a request holds a worker until the read times out: keep that
    // short, and keep enough workers that a few such clients (or idle keep-alive connections)
    // leave room for everyone else.
    server.set_read_timeout(2);
    // A walk over a large price list is hundreds of requests on one connection; the headers and
    // the body go out in two writes, which Nagle's algorithm would hold for a delayed ACK.
    server.set_keep_alive_max_count(1000);
    server.set_tcp_nodelay(true);
    server.new_task_queue = [] { return new httplib::ThreadPool(64); };
    // Refusals the library makes itself (an address too long, a request it cannot read) carry
    // no body: give them the message every other refusal has.
    const httplib::Server::HandlerWithResponse withMessage
        = [](const httplib::Request &, httplib::Response &res) {
              if (!res.body.empty() || res.status < 400 || res.status >= 500)
                  return httplib::Server::HandlerResponse::Unhandled;
              res.set_content(json {{"message", "درخواست خوانده نشد."}}.dump(), "application/json");
              return httplib::Server::HandlerResponse::Handled;
          };
    server.set_error_handler(withMessage);
    if (options.port == 0)
        return server.bind_to_any_port("127.0.0.1");
    return server.bind_to_port("127.0.0.1", options.port) ? options.port : -1;
}

} // namespace sandbox
