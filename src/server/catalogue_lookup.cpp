// Name lookup of the method catalogue (the registration templates are in catalogue.h).
#include <stdexcept>

#include "server/catalogue.h"

namespace syncservice::server {
namespace {
std::string upper(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}
}  // namespace

void Catalogue::insert(MethodEntry e) {
    auto key = upper(e.name);
    if (byName_.count(key)) throw std::logic_error("method registered twice: " + e.name);
    byName_.emplace(std::move(key), entries_.size());
    entries_.push_back(std::move(e));
}

const MethodEntry* Catalogue::find(std::string_view name) const {
    auto it = byName_.find(upper(name));
    return it == byName_.end() ? nullptr : &entries_[it->second];
}

}  // namespace syncservice::server
