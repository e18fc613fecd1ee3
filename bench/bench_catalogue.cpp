// The price list of a shop with a large range: 100,000 goods with Persian names, SKUs and
// EAN-13 codes, made here in memory. Prints search, open and save times and the memory the
// list holds with its search index, each beside its target. The million-good list is made
// only for its own searches and open (--benchmark_filter=-1M leaves it out).

#include "api/catalogue.h"
#include "api/catalogue_reader.h"
#include "api/local_file.h"
#include "platform/folders.h"
#include "platform/registry.h"

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>

#include <malloc.h>
#include <sys/resource.h>

#include <array>
#include <chrono>
#include <fstream>
#include <optional>
#include <string>

namespace {

constexpr int shopSize = 100000;
constexpr int bigShopSize = 1000000;

class BenchFolders : public Folders
{
public:
    QString appSupport() const override { return m_root.path(); }
    QString temporary() const override { return m_root.path(); }

private:
    QTemporaryDir m_root;
};

const std::array bases = {"شیر", "ماست", "پنیر", "کره", "دوغ", "خامه", "برنج", "روغن", "قند", "شکر",
    "چای", "قهوه", "نان", "بیسکویت", "کیک", "شکلات", "آبمیوه", "نوشابه", "آب معدنی", "ماکارونی",
    "رشته", "عدس", "لوبیا", "نخود", "لپه", "زعفران", "زردچوبه", "فلفل", "نمک", "سس", "رب گوجه",
    "تن ماهی", "کنسرو لوبیا", "مربا", "عسل", "حلوا ارده", "پسته", "بادام", "گردو", "کشمش", "خرما",
    "صابون", "شامپو", "مایع ظرفشویی", "پودر لباسشویی", "دستمال کاغذی", "خمیر دندان", "مسواک",
    "تخم مرغ", "سوسیس", "کالباس", "مرغ", "گوشت", "ماهی", "سیب زمینی", "پیاز", "گوجه", "خیار", "سیب",
    "پرتقال"};
const std::array brands = {"کاله", "پگاه", "میهن", "دامداران", "رامک", "شیرین عسل", "مهرام",
    "چین چین", "گلستان", "محسن", "طبیعت", "بهروز", "کوروش", "تبرک", "اشی مشی", "فامیلا", "گلرنگ",
    "پاکشو", "سحر", "زر ماکارون", "تک ماکارون", "مزمز", "چی توز", "نستله", "آیدین", "شونیز",
    "دلپذیر", "بیژن", "یک و یک", "مکنزی"};
const std::array sizes
    = {"۱۰۰ گرمی", "۲۵۰ گرمی", "۵۰۰ گرمی", "یک کیلویی", "کوچک", "بزرگ", "خانواده", "اقتصادی"};

QString faNumber(int n)
{
    QString text = QString::number(n);
    for (QChar &c : text)
        c = QChar(char16_t(0x06F0 + (c.unicode() - u'0')));
    return text;
}

QString ean13(qint64 body, const char *prefix)
{
    std::string digits = prefix + std::to_string(body).substr(0, 12 - std::strlen(prefix));
    digits.insert(std::strlen(prefix), 12 - digits.size(), '0');
    int sum = 0;
    for (size_t i = 0; i < 12; ++i)
        sum += (digits[i] - '0') * (i % 2 ? 3 : 1);
    digits += char('0' + (10 - sum % 10) % 10);
    return QString::fromStdString(digits);
}

QList<PosItem> makeShop(int size)
{
    const int combos = int(bases.size() * brands.size() * sizes.size());
    QList<PosItem> items;
    items.reserve(size);
    for (int i = 0; i < size; ++i) {
        PosItem item;
        item.variantId = i + 1;
        item.name = QString::fromUtf8(bases[size_t(i) % bases.size()]) + u' '
            + QString::fromUtf8(brands[(size_t(i) / bases.size()) % brands.size()]) + u' '
            + QString::fromUtf8(sizes[(size_t(i) / (bases.size() * brands.size())) % sizes.size()]);
        if (i >= combos)
            item.name += QStringLiteral(" طرح ") + faNumber(i / combos + 1);
        item.sku = QStringLiteral("ZB-%1").arg(i + 1, 6, 10, QLatin1Char('0'));
        if (i % 5 != 4) {
            item.barcode = ean13(100000000 + i + 1, "626");
            item.barcodes.append(*item.barcode);
            if (i % 97 == 5) {
                item.barcodes.append(ean13(200000000 + i + 1, "626"));
                item.barcodes.append(ean13(300000000 + i + 1, "627"));
            }
        }
        item.unit = QStringLiteral("عدد");
        item.priceRial = 120000 + (i % 97) * 10000;
        item.stock = (i % 4 == 0) ? double(i % 160) / 4.0 : double(i % 60);
        items.append(std::move(item));
    }
    return items;
}

const QList<PosItem> &shop()
{
    static const QList<PosItem> items = makeShop(shopSize);
    return items;
}

ItemList indexedList(const QList<PosItem> &items)
{
    ItemList made;
    for (const PosItem &item : items)
        made.put(item);
    made.warm();
    return made;
}

const ItemList &warmList()
{
    static const ItemList list = indexedList(shop());
    return list;
}

// The 100k list as it answers in the moment after opening, before its index is in place: its
// folded texts are scanned.
const ItemList &scannedList()
{
    static const ItemList list = [] {
        ItemList made;
        for (const PosItem &item : shop())
            made.put(item);
        made.prepare();
        return made;
    }();
    return list;
}

// Made only when a benchmark of the million is run.
const ItemList &bigList()
{
    static const ItemList list = indexedList(makeShop(bigShopSize));
    return list;
}

void writeShopFile(const QList<PosItem> &items)
{
    const QString path = *localfile::path(Catalogue::fileName);
    const QDateTime at(QDate(2026, 12, 16), QTime(9, 5));
    localfile::replace(path, Catalogue::encode(1, at, at, QStringLiteral("m-1"), items));
}

void search(benchmark::State &state, const ItemList &list, const QString &query, double targetMs)
{
    size_t found = 0;
    for (auto _ : state) {
        const std::vector<PosItem> result = list.search(query);
        found = result.size();
        benchmark::DoNotOptimize(result.data());
    }
    state.counters["found"] = double(found);
    state.counters["target_ms"] = targetMs;
}

// Every shape of query a cashier types, against 100,000 goods (target 0.1 ms) and a million
// (target 0.5 ms), and against 100,000 goods before their index is built, in the moments after
// opening (target: within a frame, 16 ms).
void registerSearches()
{
    const struct
    {
        const char *shape;
        QString query;
    } shapes[] = {
        {"one_letter", QStringLiteral("ش")},
        {"two_letters", QStringLiteral("شی")},
        {"common_word", QStringLiteral("شیر")},
        {"two_words", QStringLiteral("شیر کاله")},
        {"rare_word", QStringLiteral("ارده مکنزی")},
        {"sku", QStringLiteral("ZB-054321")},
        {"partial_code", QStringLiteral("۴۳۲۱")},
        {"exact_code", *shop().at(54320).barcode},
    };
    for (const auto &shape : shapes) {
        const QString query = shape.query;
        benchmark::RegisterBenchmark((std::string("search_100k/") + shape.shape).c_str(),
            [query](benchmark::State &state) { search(state, warmList(), query, 0.1); })
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("search_1M/") + shape.shape).c_str(),
            [query](benchmark::State &state) { search(state, bigList(), query, 0.5); })
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(
            (std::string("search_100k_before_index/") + shape.shape).c_str(),
            [query](benchmark::State &state) { search(state, scannedList(), query, 16); })
            ->Unit(benchmark::kMicrosecond);
    }
}

// CPU time of every thread of the process, so that the worker's share is counted too.
double processCpuMs()
{
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms
        = [](const timeval &t) { return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

qint64 statusKb(const char *field);
qint64 heapBytes();

// Lets the workers finish what opening started (the search index), and their results arrive.
void settle()
{
    QThreadPool *const workers = QThreadPool::globalInstance();
    do {
        workers->waitForDone();
        QCoreApplication::processEvents();
    } while (workers->activeThreadCount() > 0);
}

std::optional<size_t> onDemandPass();

double msSince(std::chrono::steady_clock::time_point begin)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin)
        .count();
}

// Opening the file into a list that answers searches (target: 2.5 times the floor pass, timed
// beside it). Its index is built on a worker afterwards; `index_ready_ms` is when it is in
// place, counted from the start of the open.
void open(benchmark::State &state)
{
    qsizetype length = 0;
    double cpuMs = 0;
    double indexedMs = 0;
    double openMs = 0;
    double floorMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto begin = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(onDemandPass());
        floorMs += msSince(begin);
        state.ResumeTiming();
        auto *catalogue = new Catalogue;
        const double before = processCpuMs();
        begin = std::chrono::steady_clock::now();
        QCoro::waitFor(catalogue->open());
        openMs += msSince(begin);
        cpuMs += processCpuMs() - before;
        // Neither the index nor letting go of the list is part of opening it.
        state.PauseTiming();
        settle();
        indexedMs += msSince(begin);
        length = catalogue->length();
        delete catalogue;
        settle();
        state.ResumeTiming();
    }
    const auto iterations = double(state.iterations());
    state.counters["items"] = double(length);
    state.counters["all_threads_cpu_ms"] = cpuMs / iterations;
    state.counters["index_ready_ms"] = indexedMs / iterations;
    state.counters["floor_pass_ms"] = floorMs / iterations;
    state.counters["open_x_floor"] = openMs / floorMs;
    state.counters["target_open_x_floor"] = 2.5;
}

// What opening can be compared with, the floor it can reach: the file mapped as the open maps
// it, one simdjson On-Demand pass with a parser that keeps its memory from pass to pass, and
// every field of every item read (numbers as numbers, texts where they lie).
// The items of the stored file, read in that pass; none when the file cannot be read.
std::optional<size_t> onDemandPass()
{
    static simdjson::ondemand::parser parser;
    QFile file(*localfile::path(Catalogue::fileName));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 size = file.size();
    constexpr qint64 page = 4096;
    // The parser reads its padding past the end, within the mapped last page.
    if (size == 0 || size % page + qint64(simdjson::SIMDJSON_PADDING) > page)
        return std::nullopt;
    const uchar *mapped = file.map(0, size, QFileDevice::MapPrivateOption);
    if (!mapped)
        return std::nullopt;
    simdjson::ondemand::document document = parser.iterate(
        reinterpret_cast<const char *>(mapped), size_t(size), size_t(size - size % page + page));
    const auto text = [](simdjson::ondemand::value value) {
        simdjson::ondemand::raw_json_string raw;
        if (!value.is_null())
            benchmark::DoNotOptimize(value.get_raw_json_string().get(raw));
        benchmark::DoNotOptimize(raw);
    };
    size_t items = 0;
    for (auto item : document["items"].get_array()) {
        for (auto field : item.get_object()) {
            simdjson::ondemand::value value = field.value();
            const simdjson::ondemand::raw_json_string key = field.key();
            if (key == "variant_id" || key == "price_rial") {
                benchmark::DoNotOptimize(value.get_int64().value());
            } else if (key == "stock") {
                benchmark::DoNotOptimize(value.get_double().value());
            } else if (key == "barcodes") {
                for (auto code : value.get_array())
                    text(code.value());
            } else {
                text(value);
            }
        }
        ++items;
    }
    return items;
}

void bareOnDemandPass(benchmark::State &state)
{
    size_t items = 0;
    for (auto _ : state) {
        const std::optional<size_t> read = onDemandPass();
        if (!read) {
            state.SkipWithError("cannot read the file");
            return;
        }
        items = *read;
    }
    state.counters["items"] = double(items);
}

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The million-good file, made once; kept between runs in ZELVORA_BENCH_1M_FILE when that is set,
// since making it takes longer than opening it.
void placeBigFile()
{
    const QString path = *localfile::path(Catalogue::fileName);
    const QString kept = qEnvironmentVariable("ZELVORA_BENCH_1M_FILE");
    if (kept.isEmpty()) {
        writeShopFile(makeShop(bigShopSize));
        return;
    }
    if (!QFile::exists(kept)) {
        writeShopFile(makeShop(bigShopSize));
        QFile::remove(kept);
        QFile::copy(path, kept);
        return;
    }
    QFile::remove(path);
    QFile::link(kept, path);
}

// Opening the file of a million goods (target 1 s, and twice the floor pass), in turns with the
// floor pass over the same file; medians of five of each, every open with memory fresh from the
// system. The index is ready at most 3 s after the open. Then the memory the opened and indexed
// list holds (target 250 MB), the parser's kept memory counted in it. That file stands in for
// the 100,000 one meanwhile.
void open1M(benchmark::State &state)
{
    placeBigFile();
    malloc_trim(0);
    for (auto _ : state) {
        std::vector<double> bare;
        std::vector<double> opened;
        std::vector<double> afterOpen;
        // Processor time of all threads beside the wall times: on a shared machine the wall
        // time also counts the waits for a processor.
        std::vector<double> bareCpu;
        std::vector<double> openedCpu;
        std::vector<double> afterOpenCpu;
        double firstOpen = 0;
        qsizetype length = 0;
        for (int run = 0; run < 5; ++run) {
            double cpu = processCpuMs();
            auto begin = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(onDemandPass());
            bare.push_back(msSince(begin));
            bareCpu.push_back(processCpuMs() - cpu);
            malloc_trim(0);
            auto *catalogue = new Catalogue;
            cpu = processCpuMs();
            begin = std::chrono::steady_clock::now();
            QCoro::waitFor(catalogue->open());
            opened.push_back(msSince(begin));
            openedCpu.push_back(processCpuMs() - cpu);
            if (run == 0)
                firstOpen = opened.back();
            settle();
            afterOpen.push_back(msSince(begin) - opened.back());
            afterOpenCpu.push_back(processCpuMs() - cpu - openedCpu.back());
            length = catalogue->length();
            delete catalogue;
            settle();
        }
        cataloguereader::releaseParser();
        malloc_trim(0);
        const qint64 heapBefore = heapBytes();
        const qint64 rssBefore = statusKb("VmRSS");
        auto *catalogue = new Catalogue;
        QCoro::waitFor(catalogue->open());
        settle();
        catalogue->search(QStringLiteral("شیر"));
        malloc_trim(0);
        state.counters["held_heap_MB"] = double(heapBytes() - heapBefore) / 1048576.0;
        state.counters["held_rss_MB"] = double(statusKb("VmRSS") - rssBefore) / 1024.0;
        state.counters["target_held_MB"] = 250;
        delete catalogue;
        settle();
        state.counters["items"] = double(length);
        state.counters["open_ms"] = medianOf(opened);
        state.counters["first_open_ms"] = firstOpen;
        state.counters["target_open_ms"] = 1000;
        state.counters["floor_pass_ms"] = medianOf(bare);
        state.counters["open_x_floor"] = medianOf(opened) / medianOf(bare);
        state.counters["target_open_x_floor"] = 2;
        state.counters["index_after_open_ms"] = medianOf(afterOpen);
        state.counters["open_cpu_ms"] = medianOf(openedCpu);
        state.counters["floor_pass_cpu_ms"] = medianOf(bareCpu);
        state.counters["index_after_open_cpu_ms"] = medianOf(afterOpenCpu);
        state.counters["target_index_after_open_ms"] = 3000;
    }
    writeShopFile(shop());
}

Catalogue &openedCatalogue()
{
    static Catalogue *catalogue = [] {
        auto *made = new Catalogue;
        QCoro::waitFor(made->open());
        settle();
        return made;
    }();
    return *catalogue;
}

// The part of a save that runs on the user-interface thread: taking the snapshot and handing
// it to the worker. The wait for the worker is not counted.
void saveOnUiThread(benchmark::State &state)
{
    Catalogue &catalogue = openedCatalogue();
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        QCoro::Task<> saving = catalogue.save();
        const auto handedOver = std::chrono::steady_clock::now();
        QCoro::waitFor(std::move(saving));
        state.SetIterationTime(std::chrono::duration<double>(handedOver - begin).count());
    }
}

// A whole save, until the file is in place.
void saveWhole(benchmark::State &state)
{
    Catalogue &catalogue = openedCatalogue();
    for (auto _ : state)
        QCoro::waitFor(catalogue.save());
    state.counters["bytes"] = double(QFile(*localfile::path(Catalogue::fileName)).size());
}

// A delta of 100 removals and 100 changed prices applied to the 100k list, the part of a sync
// that runs on the user-interface thread (target 16 ms).
void deltaOnUiThread(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        ItemList list = indexedList(shop());
        QSet<qint64> gone;
        std::vector<PosItem> changed;
        for (int i = 0; i < 100; ++i) {
            gone.insert(qint64(i) * 997 + 1);
            PosItem item = shop().at(i * 991 + 5);
            item.priceRial += 1000;
            changed.push_back(std::move(item));
        }
        state.ResumeTiming();
        list.remove(gone);
        for (PosItem &item : changed)
            list.put(std::move(item));
        benchmark::DoNotOptimize(list.size());
        state.PauseTiming();
        list = ItemList();
        state.ResumeTiming();
    }
    state.counters["target_ms"] = 16;
}

qint64 statusKb(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string wanted = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(wanted, 0) == 0)
            return std::stoll(line.substr(wanted.size()));
    }
    return 0;
}

qint64 heapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

// Memory held by an opened 100k list with its index, and the peak while opening and indexing.
void memory(benchmark::State &state)
{
    for (auto _ : state) {
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5"; // restart the peak count
        const qint64 rssBefore = statusKb("VmRSS");
        const qint64 heapBefore = heapBytes();
        auto *catalogue = new Catalogue;
        const auto begin = std::chrono::steady_clock::now();
        QCoro::waitFor(catalogue->open());
        // The first open of the process, as the till's own is.
        state.counters["first_open_ms"]
            = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin)
                  .count();
        settle();
        catalogue->search(QStringLiteral("شیر"));
        malloc_trim(0);
        state.counters["held_heap_MB"] = double(heapBytes() - heapBefore) / 1048576.0;
        state.counters["held_rss_MB"] = double(statusKb("VmRSS") - rssBefore) / 1024.0;
        state.counters["open_peak_rss_MB"] = double(statusKb("VmHWM") - rssBefore) / 1024.0;
        state.counters["target_held_MB"] = 60;
        state.counters["target_peak_MB"] = 80;
        delete catalogue;
    }
}

} // namespace

// Once per process: heap reuse across repetitions would hide what the list holds.
BENCHMARK(memory)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond);
// Medians of single runs. The floor pass keeps its parser's memory from run to run; the open's
// memory is fresh from the system, as the till gives it back once the list is indexed.
BENCHMARK(bareOnDemandPass)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(10)
    ->ReportAggregatesOnly();
BENCHMARK(open)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(10)
    ->ReportAggregatesOnly();
BENCHMARK(open1M)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(saveOnUiThread)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(deltaOnUiThread)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(saveWhole)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    platform::provide<Folders>(std::make_shared<BenchFolders>());
    writeShopFile(shop());
    registerSearches();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
