#pragma once
// The picture downloads (product pictures, restaurant groups and dishes) share one pipeline: an
// operator's picture folder under <base>/Imagem_Mobile/<operator>, emptied and filled per download,
// and compressed copies of the ERP's picture files (JPEG re-encoded at quality 30, PNG copied as
// it is) sent as Base64 text.
//
//   PictureStore& store = *m.context().pictures;
//   store.checkOperator(vCd_Operador);          // before the query: a plain code or ParamError
//   ...query returned rows (in every mode)...
//   PictureFolder folder = store.prepare(vCd_Operador);   // locked, emptied, created
//   ...row modes, per row...
//   record.FImagem = folder.picture(P, [&](const std::string& line) { m.P_Gera_Log(line); });
//
// One folder is held by one download at a time: prepare() waits while another session of the same
// operator holds it, so two downloads never blank or mix each other's copies. The lock ends when
// the PictureFolder is destroyed.
//
// Re-encoded bytes are kept in a bounded in-memory cache keyed by the local source path, its size,
// its modification time and the quality, so a second download of the same page re-encodes
// nothing; the bytes are the same either way. Its size is the setting "picture-cache-mb"
// (MiB, default 64; 0 turns it off). A picture that failed (not a picture, damaged, too large) is
// remembered the same way with its reason, so a bad file is not decoded again until it changes.
//
// Decoding is bounded: a picture whose header names more than "picture-max-pixels" pixels is
// refused before anything is decoded, and at most "picture-decodes" pictures are read and decoded
// at once (the others wait for a slot), so the memory decoding takes stays below that many
// pictures of the limit's size whatever the devices or the ERP's share hold.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "server/confine.h"
#include "server/path_map.h"

namespace syncservice {
class Settings;
}

namespace syncservice::server {

// ---- byte-level routines (libjpeg-turbo, libpng, OpenSSL) --------------------------------------

// Largest picture decoded, in pixels (width x height from the picture's header), unless the
// setting "picture-max-pixels" says otherwise: a 24-megapixel camera's photo passes. Decoding
// takes at most about 6 bytes per pixel, 8 for CMYK (a progressive JPEG keeps every
// coefficient); a baseline JPEG or a PNG takes a few rows.
inline constexpr std::uint64_t kDefaultPictureMaxPixels = 25'000'000;

// The compressed copy of a picture file's bytes: PNG data is checked to decode and kept as it is;
// anything else is decoded as JPEG and encoded again at |proportion| (1..100). `name` names the
// file in error messages. Throws std::runtime_error for data that is not a picture of its kind
// (a JPEG of more than 500 scans counts as damaged), and PictureTooLarge, before decoding
// anything, for one of more than `maxPixels` pixels.
std::string compressPicture(int proportion, const std::string& data, bool png, const std::string& name,
                            std::uint64_t maxPixels = kDefaultPictureMaxPixels);
// Throws std::runtime_error unless `data` decodes completely as a JPEG picture of at
// most `maxPixels` pixels. The JPEG is decoded at an eighth of its size (DCT scaling): every
// entropy-coded byte is still read, the pixels are not needed.
void checkJpegPicture(const std::string& data, const std::string& name,
                      std::uint64_t maxPixels = kDefaultPictureMaxPixels);

// A picture refused for its size; what() names the file, its size and the limit.
class PictureTooLarge : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Bytes to Base64 text: standard alphabet, '=' padding, one line.
std::string EncodeBase64(std::string_view bytes);
// True when the upper-cased text contains ".PNG": the test the picture routines use.
bool namesPng(std::string_view path);

// ---- bounded concurrency ------------------------------------------------------------------------

// A counting semaphore: at most `count` slots are held at once; take() waits for a free one and
// the Slot it returns gives it back when destroyed.
class Slots {
public:
    explicit Slots(std::size_t count);
    Slots(const Slots&) = delete;
    Slots& operator=(const Slots&) = delete;

    class Slot {
    public:
        Slot(Slot&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
        Slot& operator=(Slot&&) = delete;
        ~Slot();

    private:
        friend class Slots;
        explicit Slot(Slots* owner) : owner_(owner) {}
        Slots* owner_;
    };

    Slot take();
    std::size_t count() const { return count_; }

private:
    const std::size_t count_;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::size_t held_ = 0;
};

// ---- the pipeline -------------------------------------------------------------------------------

class PictureStore;

// One operator's picture folder, held for one download.
class PictureFolder {
public:
    PictureFolder(PictureFolder&&) noexcept = default;
    PictureFolder& operator=(PictureFolder&&) noexcept = default;
    ~PictureFolder() = default;

    const std::filesystem::path& path() const { return path_; }

    // FImagem for the picture file at ERP path `erpPath` (through the gate: Confinement::fileToRead):
    //   - "" when the path is empty, is refused by the gate (a Windows path outside every path-map
    //     entry, a relative path, a name that leads out of its folder), or names no regular file
    //     (nothing is logged);
    //   - otherwise the compressed copy is written into the folder under the path's file-name part
    //     and its Base64 text is returned;
    //   - "" and one line "Erro na imagem: <erpPath> - <reason>" through `log` when the file cannot
    //     be read, is not a picture of its kind, or the copy cannot be written.
    // The kind: ".PNG" anywhere in the upper-cased path picks the PNG copy, and ".PNG" in the
    // file-name part picks how the copy is read back (a PNG in a ".png" folder under a JPEG name
    // is therefore an error, as it always was).
    std::string picture(std::string_view erpPath, const std::function<void(const std::string&)>& log);

private:
    friend class PictureStore;
    PictureFolder(PictureStore* store, WritePlace place, std::shared_ptr<std::mutex> mutex);

    PictureStore* store_ = nullptr;
    WritePlace place_;            // Imagem_Mobile and the operator's code below it
    std::filesystem::path path_;  // the same, as one path
    std::shared_ptr<std::mutex> mutex_;                 // keeps the folder's mutex alive
    std::unique_lock<std::mutex> lock_;
};

// How much decoding the pictures may take.
struct PictureLimits {
    std::uint64_t maxPixels = kDefaultPictureMaxPixels;  // "picture-max-pixels"
    std::size_t decodes = 2;                             // "picture-decodes": pictures decoded at once
};

class PictureStore {
public:
    static constexpr int kQuality = 30;

    PictureStore(std::filesystem::path baseDir, PathMap pathMap, std::size_t cacheBytes, PictureLimits limits = {});
    static std::shared_ptr<PictureStore> fromSettings(const Settings& settings, const PathMap& pathMap);

    // Throws ParamError unless the operator code is a plain code (1 to 40 of A-Z a-z 0-9 _ -), the
    // only kind of name that may become a folder under Imagem_Mobile.
    static void checkOperator(std::string_view vCd_Operador);

    // <base>/Imagem_Mobile/<operator>, locked for the caller (waits for another download of the
    // same folder), its files deleted, created with its parents. Throws ParamError for a code that
    // is not plain, std::runtime_error when the folder cannot be made or is not a plain folder
    // inside Imagem_Mobile (e.g. a symbolic link); nothing is deleted then.
    PictureFolder prepare(std::string_view vCd_Operador);

    // The compressed bytes of a local picture file, from the cache when its size and modification
    // time are unchanged. Throws as compressPicture() (a std::runtime_error with the same text when
    // the failure comes from the cache) or when the file cannot be read. Reading and decoding wait for one of the decode slots.
    std::shared_ptr<const std::string> compressed(const std::filesystem::path& local, bool png);

    const Confinement& confinement() const { return confinement_; }
    const PictureLimits& limits() const { return limits_; }

    struct CacheStats {
        std::size_t entries = 0, bytes = 0, hits = 0, misses = 0;
    };
    CacheStats cacheStats() const;

private:
    friend class PictureFolder;
    std::shared_ptr<std::mutex> folderMutex(const std::string& key);

    Confinement confinement_;  // the gate: the pictures' paths and the operators' folders
    PictureLimits limits_;
    Slots decodeSlots_;

    std::mutex foldersMutex_;
    std::map<std::string, std::weak_ptr<std::mutex>> folders_;

    struct Entry {
        std::string key;
        std::shared_ptr<const std::string> bytes;  // null for a picture that failed
        std::string error;                         // its reason
        std::size_t cost() const { return bytes ? bytes->size() : key.size() + error.size(); }
    };
    void remember(const std::string& key, std::shared_ptr<const std::string> bytes, std::string error);
    mutable std::mutex cacheMutex_;
    std::size_t cacheCapacity_;
    std::size_t cacheBytes_ = 0;
    std::size_t hits_ = 0, misses_ = 0;
    std::list<Entry> lru_;  // most recent first
    std::unordered_map<std::string, std::list<Entry>::iterator> index_;
};

}  // namespace syncservice::server
