// Replies of about 2 MB in every shape the reader may meet, each read as the till reads a reply
// (json::parse) beside a plain parse of the same bytes by the JSON library's unordered reader.
// Target: every shape well under 100 ms, linear in its size whatever the shape.

#include "json.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

namespace {

// 2 MiB, that is 2,097,152 bytes; every shape is built to reach at least this size.
constexpr qsizetype replySize = 2 * 1024 * 1024;

// A shape's bytes come from `make`, which each benchmark calls once before its timed loop, so
// building the reply is never timed.
struct Shape
{
    const char *name;
    std::function<QByteArray()> make;
};

// Repeats `entry(i)` between `open` and `close`, separated by commas, until the reply is 2 MB.
QByteArray filled(
    const QByteArray &open, const std::function<QByteArray(int)> &entry, const QByteArray &close)
{
    // Reserving 1024 bytes beyond the target absorbs the last entry, which may overshoot the
    // target.
    QByteArray out = open;
    out.reserve(replySize + 1024);
    // The loop stops once there is room only for `close`, so the result is at least replySize long
    // and overshoots by less than one entry and its comma.
    for (int i = 0; out.size() < replySize - close.size(); ++i)
        out += (i ? "," : "") + entry(i);
    return out + close;
}

const std::vector<Shape> &shapes()
{
    // Built once on first use, so the references that registration hands out by std::cref stay
    // valid while the benchmarks run.
    static const std::vector<Shape> all = {
        {"keys",
            [] {
                return filled(
                    "{",
                    [](int i) {
                        return "\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i);
                    },
                    "}");
            }},
        {"records",
            [] {
                return filled(
                    "{\"data\":[",
                    [](int i) {
                        // Each record mixes multibyte UTF-8 text, a nested object and a null, as a
                        // list reply would.
                        return "{\"variant_id\":" + QByteArray::number(i)
                            + ",\"name\":\"کالای شمارهٔ " + QByteArray::number(i)
                            + "\",\"price_rial\":" + QByteArray::number(i * 1000)
                            + ",\"stock\":{\"1\":3.5},\"barcode\":null}";
                    },
                    "],\"has_more\":false}");
            }},
        {"numbers",
            [] {
                // Two decimals each, e.g. i = 3 gives "0.75".
                return filled(
                    "[", [](int i) { return QByteArray::number(i * 0.25, 'f', 2); }, "]");
            }},
        {"text",
            [] {
                QByteArray text = "{\"message\":\"";
                // The phrase is several UTF-8 bytes long, so the text may pass replySize - 2 by
                // part of one phrase before the two closing bytes are added.
                while (text.size() < replySize - 2)
                    text += "سرور جواب داد ";
                return text + "\"}";
            }},
        {"deep_lists",
            [] { return QByteArray(replySize / 2, '[') + QByteArray(replySize / 2, ']'); }},
        {"deep_objects",
            [] {
                QByteArray out;
                // Each level costs six bytes (five to open, one brace to close), so 2,097,152 / 6
                // = 349,525 levels fill about 2 MB.
                const int depth = int(replySize / 6);
                for (int i = 0; i < depth; ++i)
                    out += "{\"a\":";
                return out + "1" + QByteArray(depth, '}');
            }},
    };
    return all;
}

void tillReader(benchmark::State &state, const Shape &shape)
{
    const QByteArray bytes = shape.make();
    bool read = false;
    for (auto _ : state) {
        std::optional<json::Json> value = json::parse(bytes);
        // Only the last iteration's outcome reaches the counter; every iteration reads the same
        // bytes.
        read = value.has_value();
        benchmark::DoNotOptimize(value);
    }
    state.counters["MB"] = double(bytes.size()) / (1024 * 1024);
    state.counters["read"] = read ? 1 : 0; // 0: refused (nested past the limit)
    // Printed beside the timing for comparison; nothing here checks it.
    state.counters["target_ms"] = 100;
}

void plainParse(benchmark::State &state, const Shape &shape)
{
    const QByteArray bytes = shape.make();
    for (auto _ : state) {
        // With no callback and exceptions off, malformed input yields a discarded value instead of
        // throwing, so the loop keeps timing.
        nlohmann::json value
            = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
        benchmark::DoNotOptimize(value);
    }
    state.counters["MB"] = double(bytes.size()) / (1024 * 1024);
}

// Runs during static initialisation, before BENCHMARK_MAIN's main, registering two wall-clock
// benchmarks per shape, twelve in all.
const bool registered = [] {
    for (const Shape &shape : shapes()) {
        benchmark::RegisterBenchmark(
            (std::string("till/") + shape.name).c_str(), tillReader, std::cref(shape))
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(
            (std::string("plain/") + shape.name).c_str(), plainParse, std::cref(shape))
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    return true;
}();

} // namespace

BENCHMARK_MAIN();
