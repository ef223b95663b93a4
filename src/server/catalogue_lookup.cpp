// Name lookup of the method catalogue (the registration templates are in catalogue.h).
#include <stdexcept>

#include "common/text.h"
#include "server/catalogue.h"

namespace syncservice::server {
// The key is the name in upper-case ASCII, so lookups ignore case and a name differing only in
// case counts as a duplicate. The map stores the index the entry is about to take:
// `entries_.size()` before the `push_back`.
void Catalogue::insert(MethodEntry e) {
    auto key = upperAscii(e.name);
    if (byName_.count(key)) throw std::logic_error("method registered twice: " + e.name);
    byName_.emplace(std::move(key), entries_.size());
    entries_.push_back(std::move(e));
}

// Copies the entry inserted last and inserts it again under `name`. Returning `*this` lets several
// aliases chain after one registration.
Catalogue& Catalogue::alias(std::string name) {
    if (entries_.empty()) throw std::logic_error("alias without a method: " + name);
    MethodEntry e = entries_.back();
    e.name = std::move(name);
    insert(std::move(e));
    return *this;
}

// The returned pointer points into `entries_`, so a later insert that grows the vector can move
// what it points to.
const MethodEntry* Catalogue::find(std::string_view name) const {
    auto it = byName_.find(upperAscii(name));
    return it == byName_.end() ? nullptr : &entries_[it->second];
}

}  // namespace syncservice::server
