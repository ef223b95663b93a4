// Fuzz target for the JSON a device uploads, and for the text the database hands the writer.
//
// Every input is read as a document of every unit. Whatever is accepted must survive writing and
// reading again unchanged. The input is also written as a JSON string, which must always give
// valid JSON that reads back as the input whenever the input is well-formed UTF-8.
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "transfer/json_reader.h"
#include "transfer/json_writer.h"
#include "transfer/units.h"

namespace {
using namespace syncservice::transfer;

void require(bool condition) {
    if (!condition) std::abort();
}

template <class L>
void readAs(std::string_view json, const ReadLimits& limits) {
    std::unique_ptr<L> list;
    try {
        list = unmarshal<L>(json, limits);
    } catch (const ConversionError&) {
        return;
    }
    if (!list) return;
    const std::string written = marshal(list.get());
    const std::unique_ptr<L> again = unmarshal<L>(written);
    require(again != nullptr && *again == *list);
    require(marshal(again.get()) == written);
}

template <class... Lists>
void readAsEvery(std::string_view json, const ReadLimits& limits, ListTypes<Lists...>) {
    (readAs<Lists>(json, limits), ...);
}

// RapidJSON's validating writer is the reference: where it accepts the text as UTF-8, the bytes
// must be the same and read back as the text.
void writeAsString(std::string_view text) {
    std::string json;
    syncservice::appendJsonString(json, text);
    rapidjson::Document document;
    document.Parse<rapidjson::kParseValidateEncodingFlag>(json.data(), json.size());
    require(!document.HasParseError() && document.IsString());
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>, rapidjson::CrtAllocator,
                      rapidjson::kWriteValidateEncodingFlag>
        writer(buffer);
    // RapidJSON's validation reads up to three bytes past a sequence cut off at the end: give it
    // padding to read.
    const std::string padded = std::string(text) + std::string(4, '\0');
    if (writer.String(padded.data(), static_cast<rapidjson::SizeType>(text.size()))) {
        require(json == std::string_view(buffer.GetString(), buffer.GetSize()));
        require(std::string_view(document.GetString(), document.GetStringLength()) == text);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    ReadLimits limits;
    limits.maxBytes = 1 << 20;
    readAsEvery(input, limits, AllLists{});
    writeAsString(input);
    return 0;
}
