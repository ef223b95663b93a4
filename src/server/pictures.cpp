/*
 * Turns ERP picture paths into compressed copies that are written into a locked per-operator
 * folder and returned as Base64, with bounded decoding and a byte-bounded cache. Control runs
 * prepare(), then picture() once per row, which calls compressed(). compressed() looks in the
 * cache, then takes a decode slot, reads and compresses the file, and records the outcome through
 * remember(). Folder locks are per-path mutexes shared through weak pointers in folders_, so the
 * map keeps no mutex alive once every PictureFolder using it is gone. The cache state (lru_,
 * index_, cacheBytes_ and the counters) is only touched under cacheMutex_.
 */
#include "server/pictures.h"

#include "server/confine.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "common/settings.h"
#include "platform/files.h"
#include "server/remote.h"

namespace syncservice::server {
namespace fs = std::filesystem;

namespace {

// Reads in 64 KiB chunks until fread returns 0. The unique_ptr closes the FILE on every exit,
// including both throws. ferror then tells a read failure apart from a normal end of file.
std::string readAll(const fs::path& path) {
    std::unique_ptr<std::FILE, decltype(&std::fclose)> f(platform::openFile(path, "rb"), &std::fclose);
    if (!f) throw std::runtime_error("cannot open picture " + path.string());
    std::string data;
    char chunk[1 << 16];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f.get())) > 0) data.append(chunk, n);
    if (std::ferror(f.get())) throw std::runtime_error("cannot read picture " + path.string());
    return data;
}

// The file-name part of an ERP path: what follows its last '\' or '/'.
std::string_view fileName(std::string_view erpPath) {
    // Both separators count, so "Apropriacoes\Fotos\x.jpg" gives "x.jpg". A path with no separator
    // comes back whole, and one ending in a separator gives an empty name.
    const auto cut = erpPath.find_last_of("\\/");
    return cut == std::string_view::npos ? erpPath : erpPath.substr(cut + 1);
}


}  // namespace


// ---- Slots ---------------------------------------------------------------------------------------

Slots::Slots(std::size_t count) : count_(count < 1 ? 1 : count) {}

// The predicate form re-checks held_ after every wakeup. The constructor raises a count of 0 to 1,
// so this wait can always end once a holder lets go.
Slots::Slot Slots::take() {
    std::unique_lock<std::mutex> lock(mutex_);
    freed_.wait(lock, [this] { return held_ < count_; });
    ++held_;
    return Slot(this);
}

// A moved-from Slot has a null owner_ and gives nothing back, so each slot is returned exactly
// once.
Slots::Slot::~Slot() {
    if (!owner_) return;
    {
        std::lock_guard<std::mutex> guard(owner_->mutex_);
        --owner_->held_;
    }
    // Notifies after the guard is released; one freed slot can satisfy only one waiter.
    owner_->freed_.notify_one();
}

// ---- PictureFolder ------------------------------------------------------------------------------

PictureFolder::PictureFolder(PictureStore* store, WritePlace place, std::shared_ptr<std::mutex> mutex)
    : store_(store), place_(std::move(place)), path_(place_.path()), mutex_(std::move(mutex)), lock_(*mutex_) {}

std::string PictureFolder::picture(std::string_view erpPath, const std::function<void(const std::string&)>& log) {
    if (erpPath.empty()) return {};
    fs::path local;
    try {
        // Paths the gate refuses (PathRefused) give "" without a log line. Every later failure is
        // logged.
        local = store_->confinement().fileToRead(erpPath);
    } catch (const PathRefused&) {
        return {};
    }
    std::error_code ec;
    // The error_code overload means a missing file or a failed stat also gives a silent "", rather
    // than an exception.
    if (!fs::is_regular_file(local, ec)) return {};
    try {
        const std::string_view name = fileName(erpPath);
        // The whole ERP path picks PNG or JPEG, so a ".png" folder name counts; `name` is only the
        // file-name part.
        const auto bytes = store_->compressed(local, namesPng(erpPath));
        // Next to the destination, then moved in, reached without links below Imagem_Mobile.
        replaceFile(place_, name, *bytes);
        // The copy is read back as the kind its file name tells; only a PNG copied from a ".png"
        // folder under another name can disagree with how it was made.
        if (namesPng(erpPath) && !namesPng(name))
            checkJpegPicture(*bytes, place_.inside(name).path().string(), store_->limits().maxPixels);
        return EncodeBase64(*bytes);
    } catch (const std::exception& e) {
        // Only std::exception is caught here. The row gets "" and the download continues with the
        // next row.
        log("Erro na imagem: " + std::string(erpPath) + " - " + e.what());
        return {};
    }
}

// ---- PictureStore -------------------------------------------------------------------------------

PictureStore::PictureStore(fs::path baseDir, PathMap pathMap, std::size_t cacheBytes, PictureLimits limits)
    : confinement_(std::move(baseDir), std::move(pathMap)),
      limits_(limits),
      decodeSlots_(limits.decodes),
      cacheCapacity_(cacheBytes) {}

// 64 MiB becomes 64 << 20 = 67,108,864 bytes. The MiB count is kept within 0..2^20 before the
// shift. picture-decodes is kept within 1..1024, and picture-max-pixels below 1 becomes 1.
std::shared_ptr<PictureStore> PictureStore::fromSettings(const Settings& settings, const PathMap& pathMap) {
    std::int64_t mb = settings.getInt("picture-cache-mb", 64);
    if (mb < 0) mb = 0;
    if (mb > (std::int64_t(1) << 20)) mb = std::int64_t(1) << 20;
    PictureLimits limits;
    const std::int64_t pixels =
        settings.getInt("picture-max-pixels", static_cast<std::int64_t>(kDefaultPictureMaxPixels));
    limits.maxPixels = pixels < 1 ? 1 : static_cast<std::uint64_t>(pixels);
    const std::int64_t decodes = settings.getInt("picture-decodes", 2);
    limits.decodes = decodes < 1 ? 1 : decodes > 1024 ? 1024 : static_cast<std::size_t>(decodes);
    return std::make_shared<PictureStore>(settings.baseDir(), pathMap, static_cast<std::size_t>(mb) << 20, limits);
}

void PictureStore::checkOperator(std::string_view vCd_Operador) {
    // The message quotes at most 64 characters of the rejected code.
    if (!isPlainCode(vCd_Operador))
        throw ParamError("parameter vCd_Operador expects an operator code (letters, digits, '_' or '-'), got \"" +
                         std::string(vCd_Operador.substr(0, 64)) + "\"");
}

// Each call sweeps out the entries whose mutex no PictureFolder holds any more, but it keeps
// `key`, whose slot is reused just below. While some holder is alive, the same mutex is returned,
// so two downloads of one folder contend on one lock.
std::shared_ptr<std::mutex> PictureStore::folderMutex(const std::string& key) {
    std::lock_guard<std::mutex> guard(foldersMutex_);
    for (auto it = folders_.begin(); it != folders_.end();) {
        if (it->second.expired() && it->first != key) it = folders_.erase(it);
        else ++it;
    }
    auto& slot = folders_[key];
    auto mutex = slot.lock();
    if (!mutex) {
        mutex = std::make_shared<std::mutex>();
        slot = mutex;
    }
    return mutex;
}

PictureFolder PictureStore::prepare(std::string_view vCd_Operador) {
    checkOperator(vCd_Operador);
    // A plain code is one name below Imagem_Mobile, reached without links.
    WritePlace place = confinement_.baseFolder("Imagem_Mobile").inside(vCd_Operador);
    const fs::path folder = place.path();
    // The PictureFolder constructor locks the folder's mutex and waits for any other holder. Only
    // after that are the folder's files removed, so one download never empties a folder another is
    // filling.
    PictureFolder held(this, std::move(place), folderMutex(folder.string()));
    try {
        makeFolder(held.place_);
        removeFilesIn(held.place_);
    } catch (const PathRefused&) {
        throw std::runtime_error("the picture folder " + folder.string() + " is not a plain folder");
    } catch (const std::exception& e) {
        throw std::runtime_error("cannot create the picture folder " + folder.string() + ": " + e.what());
    }
    return held;
}

std::shared_ptr<const std::string> PictureStore::compressed(const fs::path& local, bool png) {
    std::error_code ec;
    const auto size = fs::file_size(local, ec);
    if (ec) throw std::runtime_error("cannot read picture " + local.string() + ": " + ec.message());
    const auto mtime = fs::last_write_time(local, ec);
    if (ec) throw std::runtime_error("cannot read picture " + local.string() + ": " + ec.message());
    // A change of size or modification time makes a new key, for example
    // "/mnt/imagens/a.jpg\n5120\n<ticks>\n30\njpeg". The stale entry is not removed; it only ages
    // out of the LRU list.
    const std::string key = local.string() + '\n' + std::to_string(size) + '\n' +
                            std::to_string(mtime.time_since_epoch().count()) + '\n' + std::to_string(kQuality) +
                            (png ? "\npng" : "\njpeg");
    if (cacheCapacity_ > 0) {
        std::lock_guard<std::mutex> guard(cacheMutex_);
        auto it = index_.find(key);
        if (it != index_.end()) {
            // splice moves the hit to the front without invalidating the iterator stored in
            // index_. A remembered failure is thrown again with its stored text, as a plain
            // std::runtime_error.
            lru_.splice(lru_.begin(), lru_, it->second);
            ++hits_;
            if (!it->second->bytes) throw std::runtime_error(it->second->error);
            return it->second->bytes;
        }
        ++misses_;
    }
    // The file is read inside the slot as well: its bytes are part of what one decode holds.
    const auto slot = decodeSlots_.take();
    // A failure to read the file is thrown before the try block, so it is not remembered and the
    // next call tries again.
    const std::string data = readAll(local);
    std::shared_ptr<const std::string> bytes;
    try {
        bytes = std::make_shared<const std::string>(
            compressPicture(kQuality, data, png, local.string(), limits_.maxPixels));
    } catch (const std::runtime_error& e) {
        // The same bytes fail the same way: remembered until the file changes.
        remember(key, nullptr, e.what());
        throw;
    }
    remember(key, bytes, {});
    return bytes;
}

void PictureStore::remember(const std::string& key, std::shared_ptr<const std::string> bytes, std::string error) {
    if (cacheCapacity_ == 0) return;
    Entry entry{key, std::move(bytes), std::move(error)};
    // An entry larger than the whole capacity is not stored. Because of this, the loop below never
    // evicts the entry just pushed.
    if (entry.cost() > cacheCapacity_) return;
    std::lock_guard<std::mutex> guard(cacheMutex_);
    // Another thread may have stored the same key while this one was compressing; the first entry
    // stays.
    if (index_.find(key) != index_.end()) return;
    cacheBytes_ += entry.cost();
    lru_.push_front(std::move(entry));
    index_[key] = lru_.begin();
    // Evicts from the back, the least recently used end. With capacity 100 and entries of 60
    // (oldest) and 30, adding 40 makes 130, and dropping the 60 leaves 70.
    while (cacheBytes_ > cacheCapacity_ && !lru_.empty()) {
        cacheBytes_ -= lru_.back().cost();
        index_.erase(lru_.back().key);
        lru_.pop_back();
    }
}

PictureStore::CacheStats PictureStore::cacheStats() const {
    std::lock_guard<std::mutex> guard(cacheMutex_);
    // A snapshot taken under the lock; cacheMutex_ is mutable so this const method can take it.
    return {lru_.size(), cacheBytes_, hits_, misses_};
}

}  // namespace syncservice::server
