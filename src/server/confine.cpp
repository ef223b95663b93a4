#include "server/confine.h"

#include <system_error>

namespace syncservice::server {
namespace fs = std::filesystem;

namespace {

// The path with every link of the part that exists resolved; the rest appended lexically.
fs::path resolved(const fs::path& p) {
    std::error_code ec;
    fs::path out = fs::weakly_canonical(fs::absolute(p, ec), ec);
    if (ec) throw PathRefused("the path " + p.string() + " cannot be resolved: " + ec.message());
    return out.lexically_normal();
}

std::string shown(std::string_view text) {
    return "\"" + std::string(text.substr(0, 256)) + (text.size() > 256 ? "...\"" : "\"");
}

}  // namespace

bool isWithin(const fs::path& path, const fs::path& folder) {
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (f->empty() && std::next(f) == folder.end()) break;  // a trailing separator
        if (p == path.end() || *p != *f) return false;
    }
    return true;
}

Confinement::Confinement(fs::path baseDir, PathMap map) : baseDir_(std::move(baseDir)), map_(std::move(map)) {
    for (const char* name : kBaseFolders) folders_.push_back(baseDir_ / name);
    for (const auto& entry : map_.entries()) folders_.push_back(entry.second.is_relative() ? baseDir_ / entry.second : entry.second);
}

bool Confinement::allows(const fs::path& path) const {
    const fs::path target = resolved(path);
    for (const auto& folder : folders_)
        if (isWithin(target, resolved(folder))) return true;
    return false;
}

fs::path Confinement::resolve(std::string_view text) const {
    if (text.find('\0') != std::string_view::npos) throw PathRefused("a path holds a NUL character");
    if (text.empty()) throw PathRefused("an empty path names no folder");
    fs::path local;
    try {
        local = map_.toLocal(text);
    } catch (const std::invalid_argument& e) {
        throw PathRefused(e.what());
    }
    if (local.is_relative()) local = baseDir_ / local;
    const fs::path target = resolved(local);
    for (const auto& folder : folders_)
        if (isWithin(target, resolved(folder))) return target;
    throw PathRefused("the path " + shown(text) +
                      " lies outside the service's folders (Imagem_Mobile, Relatorio, Erro_imagem and the "
                      "path-map folders)");
}

fs::path resolveInside(const fs::path& folder, std::string_view name) {
    fs::path joined;
    try {
        joined = joinInside(folder, name);
    } catch (const std::invalid_argument& e) {
        throw PathRefused(e.what());
    }
    const fs::path target = resolved(joined);
    if (!isWithin(target, resolved(folder)))
        throw PathRefused("the name " + shown(name) + " leads outside its folder");
    return target;
}

bool isPlainCode(std::string_view code, std::size_t maxLength) {
    if (code.empty() || code.size() > maxLength) return false;
    for (unsigned char c : code)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '-'))
            return false;
    return true;
}

}  // namespace syncservice::server
