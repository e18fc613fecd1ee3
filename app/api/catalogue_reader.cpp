#include "catalogue_reader.h"

#include "api_client.h"
#include "local_file.h"

#include <QFile>

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

namespace cataloguereader {

namespace {

std::optional<QDateTime> storedTime(const json::Json &file, std::string_view key)
{
    const std::optional<QString> text = json::optText(file, key);
    return text ? localfile::parseIsoTime(*text) : std::nullopt;
}

// Takes the markers from `head` and then the items, in the order of the file's rules, so that
// what was read before a fault stays; a fault empties the items.
template <typename ReadItems>
void takeMembers(StoredList &stored, const json::Json &head, ReadItems readItems)
{
    try {
        stored.warehouseId = json::optInteger(head, "warehouse_id");
        stored.taken = 1;
        stored.savedAt = storedTime(head, "saved_at");
        stored.taken = 2;
        stored.wholeAt = storedTime(head, "whole_at");
        stored.taken = 3;
        stored.asOf = json::optText(head, "as_of");
        stored.taken = 4;
        readItems(stored.items);
    } catch (const json::FormatError &) {
        stored.damaged = true;
        stored.items.clear();
    }
}

void readGeneral(StoredList &stored, const QByteArray &bytes)
{
    const std::optional<json::Json> file = json::parse(bytes);
    if (!file) {
        stored.damaged = true;
        return;
    }
    if (!file->is_object()) {
        stored.found = false;
        return;
    }
    takeMembers(stored, *file, [&file](ItemList &items) {
        const json::Json &entries = json::list(*file, "items");
        items.reserve(qsizetype(entries.size()));
        for (const json::Json &entry : entries)
            items.put(PosItem::fromJson(entry));
    });
}

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// A value of the parsed document, for the general reading rules.
std::optional<json::Json> general(simdjson::dom::element value)
{
    return json::parse(QByteArray::fromStdString(simdjson::minify(value)));
}

// A text member that may be null; false when it is of another type.
bool optionalText(simdjson::dom::element value, std::optional<QString> &out)
{
    std::string_view text;
    if (value.is_null())
        out.reset();
    else if (!value.get_string().get(text))
        out = fromUtf8(text);
    else
        return false;
    return true;
}

bool sharedText(simdjson::dom::element value, std::optional<QString> &out, SharedTexts &shared)
{
    std::string_view text;
    if (value.is_null()) {
        out.reset();
        return true;
    }
    if (value.get_string().get(text))
        return false;
    auto found = shared.find(text);
    if (found == shared.end())
        found = shared.emplace(std::string(text), fromUtf8(text)).first;
    out = found->second;
    return true;
}

// The usual shape of a stored item, read straight from the parsed document. False for anything
// unusual (a number where a text is usual, a repeated member…), which then goes through the
// general reader, so both readers always agree.
bool readUsual(simdjson::dom::element element, PosItem &item, SharedTexts &units)
{
    simdjson::dom::object object;
    if (element.get_object().get(object))
        return false;
    static constexpr std::array<std::string_view, 8> keys
        = {"variant_id", "name", "sku", "barcode", "barcodes", "unit", "price_rial", "stock"};
    unsigned seen = 0;
    QStringList listed;
    for (const simdjson::dom::key_value_pair field : object) {
        const auto slot = std::find(keys.begin(), keys.end(), field.key) - keys.begin();
        if (slot == qsizetype(keys.size()))
            continue;
        if (seen & (1u << slot))
            return false;
        seen |= 1u << slot;
        const simdjson::dom::element value = field.value;
        std::optional<QString> text;
        int64_t number = 0;
        switch (slot) {
        case 0:
            if (value.get_int64().get(number))
                return false;
            item.variantId = number;
            break;
        case 1:
            if (!optionalText(value, text))
                return false;
            item.name = text.value_or(QString());
            break;
        case 2:
            if (!optionalText(value, item.sku))
                return false;
            break;
        case 3:
            if (!optionalText(value, item.barcode))
                return false;
            break;
        case 4:
            if (value.is_null())
                break;
            if (!value.is_array())
                return false;
            for (const simdjson::dom::element code : simdjson::dom::array(value)) {
                std::string_view codeText;
                if (code.get_string().get(codeText))
                    return false;
                listed.append(fromUtf8(codeText));
            }
            break;
        case 5:
            if (!sharedText(value, item.unit, units))
                return false;
            break;
        case 6:
            if (value.is_null())
                break;
            if (value.get_int64().get(number))
                return false;
            item.priceRial = number;
            break;
        case 7:
            if (value.is_null())
                break;
            if (!value.is_number())
                return false;
            item.stock = double(value);
            break;
        }
    }
    if (!(seen & 1u))
        return false;
    if (item.barcode)
        item.barcodes.append(*item.barcode);
    for (QString &code : listed)
        item.addCode(std::move(code));
    return true;
}

namespace ondemand = simdjson::ondemand;

// A text as it lies in the file when it holds no escape, so that it is neither copied nor
// written to fresh memory; otherwise unescaped by the parser. False for anything but a text.
bool textView(ondemand::value value, std::string_view &out)
{
    std::string_view token = value.raw_json_token();
    if (token.empty() || token.front() != '"')
        return false;
    // The token runs to the next one, over the spaces between.
    while (token.size() > 1
        && (token.back() == ' ' || token.back() == '\t' || token.back() == '\n'
            || token.back() == '\r'))
        token.remove_suffix(1);
    if (token.size() < 2 || token.back() != '"')
        return false;
    const std::string_view inside = token.substr(1, token.size() - 2);
    if (inside.find('\\') != std::string_view::npos)
        return !value.get_string().get(out);
    ondemand::raw_json_string raw;
    if (value.get_raw_json_string().get(raw))
        return false;
    out = inside;
    return true;
}

// A text member that may be null.
bool optionalView(ondemand::value value, std::optional<std::string_view> &out)
{
    bool null = false;
    if (value.is_null().get(null))
        return false;
    if (null) {
        out.reset();
        return true;
    }
    std::string_view text;
    if (!textView(value, text))
        return false;
    out = text;
    return true;
}

// The member's place among `keys`, compared as it lies in the file; -1 for any other, and for
// a key written with escapes, which the general reader then reads. Members mostly come in the
// order written, so the one after the last is tried first.
template <size_t N>
qsizetype keySlot(
    ondemand::raw_json_string key, const std::array<std::string_view, N> &keys, qsizetype next)
{
    if (next < qsizetype(N) && key.unsafe_is_equal(keys[size_t(next)]))
        return next;
    for (size_t slot = 0; slot < N; ++slot) {
        if (key.unsafe_is_equal(keys[slot]))
            return qsizetype(slot);
    }
    return -1;
}

// One item of the usual shape, with exactly the members this till writes, put into the list
// straight from the file's bytes. False for anything else, whole files of which go to the
// readers below, so that every reader agrees.
bool readStoredItem(ondemand::object object, ItemList &list, std::vector<std::string_view> &codes)
{
    static constexpr std::array<std::string_view, 8> keys
        = {"variant_id", "name", "sku", "barcode", "barcodes", "unit", "price_rial", "stock"};
    unsigned seen = 0;
    int64_t variantId = 0;
    ItemStore::Texts texts;
    int64_t priceRial = 0;
    double stock = 0;
    codes.clear();
    qsizetype slot = -1;
    for (auto member : object) {
        ondemand::field field;
        if (std::move(member).get(field))
            return false;
        slot = keySlot(field.key(), keys, slot + 1);
        if (slot < 0 || (seen & (1u << slot)))
            return false;
        seen |= 1u << slot;
        ondemand::value value = field.value();
        std::optional<std::string_view> text;
        bool null = false;
        switch (slot) {
        case 0:
            if (value.get_int64().get(variantId))
                return false;
            break;
        case 1:
            if (!optionalView(value, text))
                return false;
            texts.name = text.value_or(std::string_view());
            break;
        case 2:
            if (!optionalView(value, texts.sku))
                return false;
            break;
        case 3:
            if (!optionalView(value, texts.barcode))
                return false;
            break;
        case 4: {
            if (value.is_null().get(null))
                return false;
            if (null)
                break;
            ondemand::array listed;
            if (value.get_array().get(listed))
                return false;
            for (auto code : listed) {
                ondemand::value codeValue;
                std::string_view codeText;
                if (code.get(codeValue) || !textView(codeValue, codeText))
                    return false;
                codes.push_back(codeText);
            }
            break;
        }
        case 5:
            if (!optionalView(value, texts.unit))
                return false;
            break;
        case 6:
            if (value.is_null().get(null))
                return false;
            if (!null && value.get_int64().get(priceRial))
                return false;
            break;
        case 7:
            if (value.is_null().get(null))
                return false;
            if (!null && value.get_double().get(stock))
                return false;
            break;
        }
    }
    if (!(seen & 1u))
        return false;
    // The main barcode first, then each listed code once.
    if (texts.barcode)
        texts.codes.push_back(*texts.barcode);
    for (std::string_view code : codes) {
        if (std::find(texts.codes.begin(), texts.codes.end(), code) == texts.codes.end())
            texts.codes.push_back(code);
    }
    list.put(variantId, texts, priceRial, stock);
    return true;
}

// The parser for the file's pieces and the room they are copied to, kept from one open to the
// next: both stay small and warm, where a parser for the whole of a large file would fault in
// memory in proportion to it, which costs more than parsing it. An open that finds them busy
// makes its own.
struct SharedParser
{
    std::mutex lock;
    ondemand::parser parser;
    std::vector<char> room;
};

SharedParser &sharedParser()
{
    static SharedParser shared;
    return shared;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// One member of the head that is no object or list, read as the general rules read it.
bool takeScalar(ondemand::value value, const std::string &name, json::Json &head)
{
    ondemand::json_type type;
    if (value.type().get(type) || type == ondemand::json_type::object
        || type == ondemand::json_type::array)
        return false;
    const std::string_view token = value.raw_json_token();
    std::optional<json::Json> parsed
        = json::parse(QByteArray(token.data(), qsizetype(token.size())));
    if (!parsed)
        return false;
    head[name] = std::move(*parsed);
    return true;
}

// The head's members up to the items, read as the general rules read them, into `head`. False
// for anything unusual (a member that is an object or a list, a repeated one, items among them).
bool readHead(
    ondemand::parser &parser, std::vector<char> &room, std::string_view text, json::Json &head)
{
    room.assign(text.begin(), text.end());
    room.push_back('}');
    const size_t size = room.size();
    room.resize(size + simdjson::SIMDJSON_PADDING);
    ondemand::document document;
    ondemand::object top;
    if (parser.iterate(room.data(), size, room.size()).get(document)
        || document.get_object().get(top))
        return false;
    for (auto member : top) {
        ondemand::field field;
        std::string_view key;
        if (std::move(member).get(field) || field.unescaped_key().get(key))
            return false;
        const std::string name(key);
        if (name == "items" || head.contains(name))
            return false;
        if (!takeScalar(field.value(), name, head))
            return false;
    }
    // Anything after the object makes the file unreadable to the other readers.
    const char *rest = nullptr;
    return document.current_location().get(rest) != simdjson::SUCCESS;
}

// The file as this till writes it (its items the last member, one after another with nothing
// between), read a few megabytes of items at a time: each piece is copied between brackets and
// parsed on its own, so the parser's memory stays small, is used again for every piece and
// stays in the cache. A piece ends where an item ends and the next begins, at the bytes `},{"`,
// which no text can hold: a quote inside a text follows a backslash. False for anything else,
// which the whole file's pass then reads.
bool readInPieces(
    StoredList &stored, std::string_view bytes, ondemand::parser &parser, std::vector<char> &room)
{
    constexpr std::string_view itemsKey = ",\"items\":[";
    constexpr std::string_view between = "},{\"";
    constexpr size_t pieceSize = 2 * 1024 * 1024;
    // Past this, a piece is no piece: items written with spaces between, say.
    constexpr size_t largestPiece = 16 * pieceSize;
    const size_t itemsAt = bytes.find(itemsKey);
    if (itemsAt == std::string_view::npos)
        return false;
    json::Json head = json::Json::object();
    if (!readHead(parser, room, bytes.substr(0, itemsAt), head))
        return false;
    // The end: the list's bracket and the object's brace, spaces around them.
    size_t end = bytes.size();
    while (end > 0 && isSpace(bytes[end - 1]))
        --end;
    if (end == 0 || bytes[end - 1] != '}')
        return false;
    --end;
    while (end > 0 && isSpace(bytes[end - 1]))
        --end;
    const size_t from = itemsAt + itemsKey.size();
    if (end <= from || bytes[end - 1] != ']')
        return false;
    const std::string_view content = bytes.substr(from, end - 1 - from);
    ItemList items;
    std::vector<std::string_view> codes;
    if (content.find_first_not_of(" \t\n\r") != std::string_view::npos) {
        for (size_t at = 0; at < content.size();) {
            size_t cut = content.size();
            if (content.size() - at > pieceSize) {
                cut = content.find(between, at + pieceSize);
                cut = cut == std::string_view::npos ? content.size() : cut + 1;
            }
            if (cut - at > largestPiece)
                return false;
            room.resize(cut - at + 2 + simdjson::SIMDJSON_PADDING);
            room[0] = '[';
            std::memcpy(room.data() + 1, content.data() + at, cut - at);
            room[cut - at + 1] = ']';
            ondemand::document document;
            ondemand::array entries;
            if (parser.iterate(room.data(), cut - at + 2, room.size()).get(document)
                || document.get_array().get(entries))
                return false;
            if (at == 0) {
                // Room for about as many items as the first piece holds for its size.
                size_t count = 0;
                if (entries.count_elements().get(count))
                    return false;
                items.reserve(
                    qsizetype(double(count) * double(content.size()) / double(cut - at)) + 64);
            }
            for (auto entry : entries) {
                ondemand::object object;
                if (entry.get_object().get(object) || !readStoredItem(object, items, codes))
                    return false;
            }
            const char *rest = nullptr;
            if (!document.current_location().get(rest))
                return false;
            // Past the comma between the pieces.
            at = cut == content.size() ? cut : cut + 1;
        }
    }
    takeMembers(stored, head, [&items](ItemList &list) { list = std::move(items); });
    return true;
}

// The file as this till writes it, in pieces. False for anything unusual.
bool readPieces(StoredList &stored, std::string_view bytes)
{
    // A NUL byte is no JSON anywhere; the general reader refuses the file for it too.
    if (bytes.find('\0') != std::string_view::npos)
        return false;
    std::unique_lock held(sharedParser().lock, std::try_to_lock);
    std::optional<SharedParser> own;
    SharedParser &shared = held.owns_lock() ? sharedParser() : own.emplace();
    return readInPieces(stored, bytes, shared.parser, shared.room);
}

// A file of any shape, in one On-Demand pass with no document built: the items go straight into
// the store. `bytes` may be read past its end up to `capacity`. False for anything unusual,
// which the general reader then reads.
bool readWhole(StoredList &stored, std::string_view bytes, size_t capacity)
{
    if (bytes.find('\0') != std::string_view::npos)
        return false;
    ondemand::parser parser;
    ondemand::document file;
    ondemand::object top;
    if (parser.iterate(bytes.data(), bytes.size(), capacity).get(file)
        || file.get_object().get(top))
        return false;
    json::Json head = json::Json::object();
    std::optional<ItemList> items;
    std::vector<std::string_view> codes;
    for (auto member : top) {
        ondemand::field field;
        std::string_view key;
        if (std::move(member).get(field) || field.unescaped_key().get(key))
            return false;
        const std::string name(key);
        if (head.contains(name) || (name == "items" && items))
            return false;
        ondemand::value value = field.value();
        if (name != "items") {
            if (!takeScalar(value, name, head))
                return false;
            continue;
        }
        items.emplace();
        bool null = false;
        if (value.is_null().get(null))
            return false;
        if (null)
            continue;
        ondemand::array entries;
        size_t count = 0;
        // Counted first, a cheap pass over the parsed structure, so that the list grows once.
        if (value.get_array().get(entries) || entries.count_elements().get(count))
            return false;
        items->reserve(qsizetype(count));
        for (auto entry : entries) {
            ondemand::object object;
            if (entry.get_object().get(object) || !readStoredItem(object, *items, codes))
                return false;
        }
    }
    // Anything after the top object makes the file unreadable to the other readers.
    const char *rest = nullptr;
    if (!file.current_location().get(rest))
        return false;
    takeMembers(stored, head, [&items](ItemList &list) {
        if (items)
            list = std::move(*items);
    });
    return true;
}

// The file read in place, mapped from the system's cache: no copy of it and no fresh memory to
// fault in, which for a million goods is a good part of opening it. A file of an unusual shape
// is read here only where the parser may read its padding past the end within the file's last
// page (which reads as zeros); false when the file is not read here.
bool readMapped(StoredList &stored, const QString &path)
{
    // Pages are 4 KiB or a multiple of it.
    constexpr qint64 page = 4096;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    if (size == 0)
        return false;
    const uchar *mapped = file.map(0, size, QFileDevice::MapPrivateOption);
    if (!mapped)
        return false;
    const std::string_view bytes(reinterpret_cast<const char *>(mapped), size_t(size));
    if (readPieces(stored, bytes))
        return true;
    if (size % page == 0 || size % page + qint64(simdjson::SIMDJSON_PADDING) > page)
        return false;
    if (!readWhole(stored, bytes, size_t(size - size % page + page)))
        readGeneral(stored, QByteArray(bytes.data(), qsizetype(bytes.size())));
    return true;
}

void readEntry(Page &page, const json::Json &entry, bool delta)
{
    if (delta && json::flag(entry, "gone"))
        page.gone.insert(json::requiredInteger(entry, "variant_id"));
    else
        page.items.push_back(PosItem::fromJson(entry));
}

void readPageGeneral(Page &page, const QByteArray &body, bool first, bool delta)
{
    // A body cut short or spoiled on the way is no last page: the walk would store a list that
    // lacks the rest of the goods as if it were whole.
    const std::optional<json::Json> reply = json::parse(body);
    if (!reply || !reply->is_object())
        throw json::FormatError("page is not an object");
    if (first)
        page.asOf = json::optText(*reply, "as_of");
    for (const json::Json &entry : json::list(*reply, "data"))
        readEntry(page, entry, delta);
    page.next = json::optInteger(*reply, "next");
}

bool hasMember(simdjson::dom::element element, std::string_view key)
{
    simdjson::dom::object object;
    if (element.get_object().get(object))
        return false;
    return std::any_of(object.begin(), object.end(),
        [key](const simdjson::dom::key_value_pair &field) { return field.key == key; });
}

// The usual shape of a page, read straight from the parsed document. False for anything
// unusual in the page as a whole, which the general reader then reads; an unusual entry alone
// goes through the general rules.
bool readPageFast(Page &page, const QByteArray &body, bool first, bool delta, SharedTexts &units)
{
    simdjson::dom::parser parser;
    simdjson::dom::object top;
    if (parser.parse(body.constData(), size_t(body.size())).get_object().get(top))
        return false;
    json::Json head = json::Json::object();
    std::optional<simdjson::dom::element> data;
    for (const simdjson::dom::key_value_pair field : top) {
        const std::string key(field.key);
        if (head.contains(key) || (key == "data" && data))
            return false;
        if (key == "data") {
            data = field.value;
        } else if (key == "as_of" || key == "next") {
            std::optional<json::Json> value = general(field.value);
            if (!value)
                return false;
            head[key] = std::move(*value);
        }
    }
    if (data && !data->is_null() && !data->is_array())
        return false;
    if (first)
        page.asOf = json::optText(head, "as_of");
    page.next = json::optInteger(head, "next");
    if (!data || data->is_null())
        return true;
    const simdjson::dom::array entries(*data);
    page.items.reserve(entries.size());
    for (const simdjson::dom::element entry : entries) {
        PosItem item;
        if (!(delta && hasMember(entry, "gone")) && readUsual(entry, item, units)) {
            page.items.push_back(std::move(item));
            continue;
        }
        const std::optional<json::Json> object = general(entry);
        if (!object)
            return false;
        readEntry(page, *object, delta);
    }
    return true;
}

} // namespace

void releaseParser()
{
    const std::lock_guard held(sharedParser().lock);
    sharedParser().parser = ondemand::parser();
    sharedParser().room = {};
}

StoredList readStored(const QString &path)
{
    StoredList stored;
    if (!QFile::exists(path))
        return stored;
    stored.found = true;
    if (!readMapped(stored, path)) {
        // Room for the parsers to read past the end, so that they need not copy the whole file.
        std::optional<QByteArray> bytes
            = localfile::read(path, qsizetype(simdjson::SIMDJSON_PADDING));
        if (!bytes)
            stored.damaged = true;
        else if (const std::string_view text(bytes->constData(), size_t(bytes->size()));
                 !readPieces(stored, text) && !readWhole(stored, text, size_t(bytes->capacity())))
            readGeneral(stored, *bytes);
    }
    // Folded here too, so that the searches made before the index is built need not wait.
    stored.items.prepare();
    return stored;
}

Page readPage(const QByteArray &body, bool first, bool delta, SharedTexts &units)
{
    return readReply([&] {
        Page page;
        if (!readPageFast(page, body, first, delta, units)) {
            page = Page {};
            readPageGeneral(page, body, first, delta);
        }
        return page;
    });
}

std::optional<qint64> peekNext(const QByteArray &body)
try {
    simdjson::ondemand::parser parser;
    const simdjson::padded_string padded(body.constData(), size_t(body.size()));
    simdjson::ondemand::document page;
    simdjson::ondemand::object top;
    if (parser.iterate(padded).get(page) || page.get_object().get(top))
        return std::nullopt;
    std::optional<qint64> next;
    for (auto member : top) {
        simdjson::ondemand::field field;
        if (std::move(member).get(field))
            return std::nullopt;
        if (field.key() != "next")
            continue; // its value is skipped, not read
        int64_t value = 0;
        if (next || field.value().get_int64().get(value))
            return std::nullopt;
        next = value;
    }
    return next;
} catch (const simdjson::simdjson_error &) {
    return std::nullopt; // the page is left to be read in full
}

} // namespace cataloguereader
