#include "server/upload_frame.h"

#include <atomic>
#include <cmath>
#include <fstream>
#include <random>

#include "common/regional.h"
#include "server/sql_text.h"

namespace syncservice::server {

std::int64_t UploadContext::execute(std::string_view statement, std::initializer_list<db::Value> values) {
    QGeral.close();
    QGeral.clearParams();
    QGeral.setSql(renderSql(statement, connection_.dialect()));
    for (const auto& v : values) QGeral.bind(v);
    return QGeral.execute();
}

namespace {

// A name no other writer picks: the target's name, the process and a counter, hidden.
std::filesystem::path temporaryBeside(const std::filesystem::path& target) {
    static std::atomic<unsigned long long> counter{0};
    static const unsigned long long salt = std::random_device{}();
    const auto n = counter.fetch_add(1, std::memory_order_relaxed);
    std::string name = "." + target.filename().string() + "." + std::to_string(salt % 1000000) + "-" +
                       std::to_string(n) + ".tmp";
    return target.parent_path() / name;
}

}  // namespace

void UploadContext::stageFile(const std::filesystem::path& target, std::string_view bytes, std::string name) {
    if (target.filename().empty()) throw std::invalid_argument("no file name in " + target.string());
    const auto temporary = temporaryBeside(target);
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (out) out.close();
        if (!out) {
            std::error_code ec;
            std::filesystem::remove(temporary, ec);
            throw std::filesystem::filesystem_error("cannot write the file", target,
                                                    std::make_error_code(std::errc::io_error));
        }
    }
    staged_.push_back({temporary, target, std::move(name)});
}

void UploadContext::moveStagedFiles(const std::function<void(const std::string&)>& onError) {
    auto staged = std::move(staged_);
    staged_.clear();
    for (const auto& f : staged) {
        if (f.temporary.empty()) continue;  // named only, nothing written
        std::error_code ec;
        std::filesystem::rename(f.temporary, f.target, ec);
        if (ec) {
            std::filesystem::remove(f.temporary, ec);
            if (onError) onError("Erro ao gravar arquivo: " + f.target.string());
        }
    }
}

std::vector<std::string> UploadContext::discardStagedFiles() {
    std::vector<std::string> names;
    names.reserve(staged_.size());
    for (const auto& f : staged_) names.push_back(f.name);
    discardStagedFrom(0);
    return names;
}

void UploadContext::discardStagedFrom(std::size_t first) noexcept {
    for (std::size_t i = first; i < staged_.size(); ++i) {
        if (staged_[i].temporary.empty()) continue;
        std::error_code ec;
        std::filesystem::remove(staged_[i].temporary, ec);
    }
    if (first < staged_.size()) staged_.resize(first);
}

db::Value deviceNumber(std::string_view text) {
    if (text.empty()) return db::Value::null();
    const auto parsed = regional::parseDecimal(text);
    if (parsed && std::isfinite(*parsed)) {
        std::string plain(text);
        for (auto& c : plain)
            if (c == ',') c = '.';
        try {
            return db::Value::decimal(plain);
        } catch (const db::Error&) {
            // a form the number reader takes but no decimal is written in ("1e3"): refused below
        }
    }
    throw db::Error("22018", "\"" + std::string(text.substr(0, 64)) + "\" is not a valid number");
}

namespace detail {

void removeFiles(const std::vector<std::filesystem::path>& files) noexcept {
    for (const auto& f : files) {
        std::error_code ec;
        std::filesystem::remove(f, ec);
    }
}

}  // namespace detail
}  // namespace syncservice::server
