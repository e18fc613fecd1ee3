#pragma once

#include "util.h"

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sandbox {

// A fault laid on a path of the service, for tests. Kinds: "delay", "status" (answer with a
// given status and body), "close" (drop the connection unanswered) and "drop_after_commit"
// (do the work, then drop the connection instead of answering).
struct Fault
{
    std::int64_t id = 0;
    std::string method; // empty: any
    std::string path; // below /api/v1, without the query; a trailing "*" matches a prefix
    std::string kind;
    int delayMs = 0;
    int status = 500;
    std::string body;
    std::string contentType = "application/json";
    int times = 1; // -1: until cleared
    int every = 1; // acts on every n-th matching request only
    int seen = 0; // matching requests so far

    json toJson() const;
};

struct FaultHit
{
    int delayMs = 0;
    std::optional<Fault> act; // the first status, close or drop fault that matched
};

class Faults
{
public:
    std::int64_t add(Fault fault);
    void clear();
    json list() const;
    // Matches and uses up one turn of every fault for this request.
    FaultHit take(const std::string &method, const std::string &path);

private:
    mutable std::mutex m_mutex;
    std::vector<Fault> m_faults;
    std::int64_t m_next = 1;
};

// Requests as they arrived, kept in memory for tests only; never written out or logged.
class Recorder
{
public:
    void add(json request);
    json list() const;
    void clear();

private:
    mutable std::mutex m_mutex;
    std::deque<json> m_requests;
};

// Parses a fault from the control API's body; refuses with 422 on a bad one.
Fault faultFromJson(const json &body);

} // namespace sandbox
