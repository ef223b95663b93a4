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
// (MiB, default 64; 0 turns it off).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "server/path_map.h"

namespace syncservice {
class Settings;
}

namespace syncservice::server {

// ---- byte-level routines (libjpeg-turbo, libpng, OpenSSL) --------------------------------------

// The compressed copy of a picture file's bytes: PNG data is checked to decode and kept as it is;
// anything else is decoded as JPEG and encoded again at |proportion| (1..100). `name` names the
// file in error messages. Throws std::runtime_error for data that is not a picture of its kind.
std::string compressPicture(int proportion, const std::string& data, bool png, const std::string& name);
// Throws std::runtime_error unless `data` decodes completely as a JPEG (resp. PNG) picture.
void checkJpegPicture(const std::string& data, const std::string& name);
void checkPngPicture(const std::string& data, const std::string& name);
// Standard Base64 with '=' padding, on one line.
std::string encodeBase64(std::string_view bytes);
// True when the upper-cased text contains ".PNG": the test the picture routines use.
bool namesPng(std::string_view path);

// Deletes every file (and symbolic link) directly inside `folder`; sub-folders and entries that
// cannot be deleted are passed over. A missing folder is no error.
void removeFilesIn(const std::filesystem::path& folder);

// ---- the pipeline -------------------------------------------------------------------------------

class PictureStore;

// One operator's picture folder, held for one download.
class PictureFolder {
public:
    PictureFolder(PictureFolder&&) noexcept = default;
    PictureFolder& operator=(PictureFolder&&) noexcept = default;
    ~PictureFolder() = default;

    const std::filesystem::path& path() const { return path_; }

    // FImagem for the picture file at ERP path `erpPath` (Windows form, opened through path-map):
    //   - "" when the path is empty, lies outside every path-map entry, or names no regular file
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
    PictureFolder(PictureStore* store, std::filesystem::path path, std::shared_ptr<std::mutex> mutex);

    PictureStore* store_ = nullptr;
    std::filesystem::path path_;
    std::shared_ptr<std::mutex> mutex_;                 // keeps the folder's mutex alive
    std::unique_lock<std::mutex> lock_;
};

class PictureStore {
public:
    static constexpr int kQuality = 30;

    PictureStore(std::filesystem::path baseDir, PathMap pathMap, std::size_t cacheBytes);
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
    // time are unchanged. Throws as compressPicture() or when the file cannot be read.
    std::shared_ptr<const std::string> compressed(const std::filesystem::path& local, bool png);

    const PathMap& pathMap() const { return pathMap_; }
    std::filesystem::path root() const { return baseDir_ / "Imagem_Mobile"; }

    struct CacheStats {
        std::size_t entries = 0, bytes = 0, hits = 0, misses = 0;
    };
    CacheStats cacheStats() const;

private:
    friend class PictureFolder;
    std::shared_ptr<std::mutex> folderMutex(const std::string& key);

    std::filesystem::path baseDir_;
    PathMap pathMap_;

    std::mutex foldersMutex_;
    std::map<std::string, std::weak_ptr<std::mutex>> folders_;

    struct Entry {
        std::string key;
        std::shared_ptr<const std::string> bytes;
    };
    mutable std::mutex cacheMutex_;
    std::size_t cacheCapacity_;
    std::size_t cacheBytes_ = 0;
    std::size_t hits_ = 0, misses_ = 0;
    std::list<Entry> lru_;  // most recent first
    std::unordered_map<std::string, std::list<Entry>::iterator> index_;
};

}  // namespace syncservice::server
