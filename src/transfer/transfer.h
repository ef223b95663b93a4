#pragma once
// What every transfer unit shares: the conversion error and the limits of the JSON reader.
#include <cstddef>
#include <stdexcept>

#include "transfer/record.h"

namespace syncservice {
class Settings;
}

namespace syncservice::transfer {

// Raised by every "JSONTo..." conversion for JSON that is not a valid transfer document of the
// unit: broken JSON, an unknown or unexpected "type", a missing "id"/"ref", a duplicate "id", a
// "ref" to an object not seen before, a value of the wrong kind, or a document over the limits.
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Bounds on what the JSON reader accepts. Depth counts nested JSON objects and arrays (each
// transfer object takes three levels: the object, its "fields" and the list holding it); bytes
// count the document plus everything that "ref"s copy again.
struct ReadLimits {
    std::size_t maxDepth = 64;
    std::size_t maxBytes = std::size_t{256} << 20;

    // Settings "json-max-depth" and "json-max-bytes", with the defaults above.
    static ReadLimits fromSettings(const Settings& settings);
};

}  // namespace syncservice::transfer
