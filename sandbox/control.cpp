/*
 * Holds the test controls' state: a list of faults that matching requests use up turn by turn, and
 * a bounded record of the requests seen. Faults::take runs under the same mutex as add, clear and
 * list. So a fault's seen count and remaining times change once per matching request, even when
 * requests arrive together. faultFromJson checks a control body and fills in the defaults that
 * take and Fault::toJson later rely on.
 */
#include "control.h"

namespace sandbox {

namespace {
// The recorder keeps at most this many requests; once it passes this number, the oldest go first.
constexpr size_t kKeptRequests = 2000;

bool pathMatches(const std::string &pattern, const std::string &path)
{
    // A trailing star turns the rest of the pattern into a prefix, so "/items*" matches "/items"
    // and "/items/5". A pattern without a star must equal the path. A path shorter than the prefix
    // compares unequal.
    if (!pattern.empty() && pattern.back() == '*')
        return path.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
    return pattern == path;
}
} // namespace

json Fault::toJson() const
{
    // An empty method means any method and is shown as null. The delay field appears only for
    // delay faults, and the status, body and content type only for status faults.
    json out = {{"id", id}, {"method", method.empty() ? json(nullptr) : json(method)},
        {"path", path}, {"kind", kind}, {"times", times}, {"every", every}};
    if (kind == "delay")
        out["delay_ms"] = delayMs;
    if (kind == "status") {
        out["status"] = status;
        out["body"] = body;
        out["content_type"] = contentType;
    }
    return out;
}

std::int64_t Faults::add(Fault fault)
{
    std::lock_guard lock(m_mutex);
    // Ids count up from 1 under the lock and are never reused, not even after clear.
    fault.id = m_next++;
    m_faults.push_back(fault);
    return fault.id;
}

void Faults::clear()
{
    std::lock_guard lock(m_mutex);
    m_faults.clear();
}

json Faults::list() const
{
    std::lock_guard lock(m_mutex);
    json out = json::array();
    for (const auto &fault : m_faults)
        out.push_back(fault.toJson());
    return out;
}

FaultHit Faults::take(const std::string &method, const std::string &path)
{
    std::lock_guard lock(m_mutex);
    FaultHit hit;
    for (auto &fault : m_faults) {
        if (!fault.method.empty() && fault.method != method)
            continue;
        if (!pathMatches(fault.path, path))
            continue;
        // seen counts every matching request, including ones skipped below. With every = 3 the
        // fault acts on the 3rd, 6th, 9th matching request and so on.
        if (++fault.seen % fault.every != 0)
            continue;
        // The delays of all due delay faults add up. Of the due status, close or drop faults, only
        // the first in list order acts.
        if (fault.kind == "delay") {
            hit.delayMs += fault.delayMs;
        } else if (!hit.act) {
            hit.act = fault;
        } else {
            continue; // a later action waits for its own turn
        }
        // Only a turn that acted is used up. A value of -1 is never decremented, so that fault
        // stays until cleared.
        if (fault.times > 0)
            --fault.times;
    }
    // A fault whose last turn has gone is removed here, inside the same lock, so list never shows
    // it with 0 times left.
    std::erase_if(m_faults, [](const Fault &f) { return f.times == 0; });
    return hit;
}

void Recorder::add(json request)
{
    std::lock_guard lock(m_mutex);
    m_requests.push_back(std::move(request));
    while (m_requests.size() > kKeptRequests)
        m_requests.pop_front();
}

json Recorder::list() const
{
    std::lock_guard lock(m_mutex);
    json out = json::array();
    for (const auto &request : m_requests)
        out.push_back(request);
    return out;
}

void Recorder::clear()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

Fault faultFromJson(const json &body)
{
    Fault fault;
    const auto text = [&](const char *name) -> std::string {
        const auto it = body.find(name);
        if (it == body.end() || it->is_null())
            return {};
        if (!it->is_string())
            invalid(name, std::string(name) + " must be text");
        return it->get<std::string>();
    };
    fault.path = text("path");
    // "*" alone is every path, like "/*".
    if (fault.path == "*")
        fault.path = "/*";
    if (fault.path.empty() || fault.path[0] != '/')
        invalid("path", "path must start with / (below /api/v1), or be * for every path");
    fault.method = text("method");
    // The method is kept in upper case for the comparison in take.
    for (auto &c : fault.method)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    fault.kind = text("kind");
    if (fault.kind != "delay" && fault.kind != "status" && fault.kind != "close"
        && fault.kind != "drop_after_commit")
        invalid("kind", "kind must be delay, status, close or drop_after_commit");
    // times defaults to 1, a single use, and -1 keeps the fault until it is cleared. Both 0 and
    // anything below -1 are refused.
    fault.times = static_cast<int>(optInt(body, "times", 1, "times must be a number"));
    if (fault.times == 0 || fault.times < -1)
        invalid("times", "times must be a positive count, or -1 for always");
    fault.every = static_cast<int>(optInt(body, "every", 1, "every must be a number"));
    if (fault.every < 1)
        invalid("every", "every must be a positive count");
    if (fault.kind == "delay") {
        fault.delayMs = static_cast<int>(intMember(body, "delay_ms", "delay_ms is required"));
        if (fault.delayMs < 0)
            invalid("delay_ms", "delay_ms must not be negative");
    }
    if (fault.kind == "status") {
        fault.status = static_cast<int>(intMember(body, "status", "status is required"));
        if (fault.status < 100 || fault.status > 599)
            invalid("status", "status must be an HTTP status");
        // A missing or null body answers with an empty JSON object. A string body is sent as it
        // is, and any other JSON is sent as its serialized text.
        const auto it = body.find("body");
        if (it == body.end() || it->is_null())
            fault.body = "{}";
        else if (it->is_string())
            fault.body = it->get<std::string>();
        else
            fault.body = it->dump();
        // An explicit content_type wins. A string body without one is sent as text/html, and
        // everything else keeps application/json from Fault.
        const std::string type = text("content_type");
        if (!type.empty())
            fault.contentType = type;
        else if (it != body.end() && it->is_string())
            fault.contentType = "text/html";
    }
    return fault;
}

} // namespace sandbox
