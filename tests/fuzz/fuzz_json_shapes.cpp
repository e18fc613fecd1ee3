// Replies of every shape and size, grown from a few bytes: the first picks the shape, the next
// two how many (up to 100,000), the rest is the text that is repeated or nested. Each is read
// whole and through a record reader, and what is read must write back as it came.
#include "api/api_client.h"
#include "api/pos_models.h"
#include "api/session.h"
#include "fuzz_support.h"

#include <cstdlib>

namespace {

QByteArray grow(const uint8_t *data, size_t size)
{
    if (size < 3)
        return fuzz::bytes(data, size);
    const int count = std::min(100'000, (data[1] << 8 | data[2]) * 2);
    const QByteArray part = fuzz::bytes(data + 3, size - 3);
    QByteArray out;
    switch (data[0] % 5) {
    case 0: // an object of many keys, all different when the text's length is odd
        out = "{";
        for (int i = 0; i < count; ++i)
            out += (i ? ",\"" : "\"") + part + QByteArray::number(part.size() % 2 ? i : i % 97)
                + "\":" + QByteArray::number(i);
        return out + "}";
    case 1: // lists nested deep
        return QByteArray(count, '[') + part + QByteArray(count, ']');
    case 2: // objects nested deep
        for (int i = 0; i < count; ++i)
            out += "{\"" + part + "\":";
        return out + "null" + QByteArray(count, '}');
    case 3: // a list of the text many times
        out = "[";
        for (int i = 0; i < count; ++i)
            out += (i ? "," : "") + part;
        return out + "]";
    default: // the text as a profile's name, among many keys
        out = "{";
        for (int i = 0; i < count; ++i)
            out += "\"x" + QByteArray::number(i) + "\":0,";
        return out + "\"name\":" + part + ",\"permissions\":[]}";
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = grow(data, size);
    const std::optional<json::Json> value = json::parse(bytes);
    if (value) {
        const QByteArray written = json::dump(*value);
        const std::optional<json::Json> again = json::parse(written);
        if (!again || json::dump(*again) != written)
            std::abort(); // read back, the written text must be the same
    }
    const json::Json reply = json::parseObject(bytes);
    ApiClient::_message(reply);
    fuzz::mayRefuse([&] { Profile::fromJson(reply); });
    fuzz::mayRefuse([&] { PosSetup::fromJson(reply); });
    return 0;
}
