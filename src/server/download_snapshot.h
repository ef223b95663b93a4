#pragma once
// Snapshots of paged downloads. A device downloads a list as a count followed by page windows
// (1-100, 101-200, ...). Without a snapshot every page runs the list's whole statement again (the
// row numbering needs every row), so a list of n rows in pages of p costs the database n/p runs
// of it, and rows written between two pages shift the windows. With a snapshot the first count
// or page of a list in a session runs the statement once, in all-rows form, and keeps its rows;
// the following pages of the same list and values are cut from those rows by their LINHA.
//
// The nested lists of such a list (the addresses and contacts of customers) are kept with it: when
// the snapshot is made, each nested statement runs once for every parent key of the list, and the
// pages take their nested rows from there.
//
// The rows are kept compactly (a byte encoding per row, not db::Value objects). A snapshot is
// dropped by a new count of its list, by another set of values for the list, when its session
// ends, or after an idle time. Budgets per session and for the process bound the memory; a list
// that does not fit is remembered as "fallback" (until its next count or other values) and runs
// page by page as without snapshots.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "db/db.h"

namespace syncservice {
class Settings;
}

namespace syncservice::server {

// Process-wide counters shown by /metrics.
struct SnapshotCounters {
    std::atomic<std::uint64_t> hits{0};       // pages served from a snapshot
    std::atomic<std::uint64_t> misses{0};     // counts and pages that ran the list's statement to make one
    std::atomic<std::uint64_t> fallbacks{0};  // pages run without a snapshot: the list did not fit
    std::atomic<std::int64_t> bytes{0};       // memory held by snapshots now
    std::atomic<std::int64_t> lists{0};       // snapshots held now
};
SnapshotCounters& snapshotCounters();

// The rows of a nested statement run for every parent of a list, grouped by their parent's key
// (the text form of the key column); one parent's rows keep the order the statement gave them.
class NestedSnapshot {
public:
    // `shape` gives the columns (its rows are not used); `keyColumn` holds the parent's key.
    NestedSnapshot(const db::Query& shape, std::string_view keyColumn);

    // Appends a row; false (and nothing kept) once the encoded rows would pass `limit` bytes.
    bool add(std::span<const db::Value> row, std::size_t limit);
    // Groups the rows by key, once every row is in.
    void seal();
    std::size_t rows() const { return offsets_.size(); }
    std::size_t bytes() const;
    // The rows of the parents whose keys are given, as a result set with the statement's columns.
    db::Query rowsOf(std::span<const db::Value> keys) const;

private:
    struct Group {
        std::string key;
        std::uint32_t first = 0;  // index into offsets_
        std::uint32_t count = 0;
    };
    db::Query shape_;
    std::size_t keyColumn_ = 0;
    std::string data_;
    std::vector<std::uint32_t> offsets_;  // where each row starts in data_; by key once sealed
    std::vector<std::string> rowKeys_;    // each row's key, until sealed
    std::vector<Group> groups_;           // sorted by key
};

// The rows of one list, in the statement's order, with each row's number (LINHA).
class RowSnapshot {
public:
    // `shape` gives the columns (its rows are not used); `rowColumn` names the row number.
    RowSnapshot(const db::Query& shape, std::string_view rowColumn);

    // Appends a row; false (and nothing kept) once the encoded rows would pass `limit` bytes.
    bool add(std::span<const db::Value> row, std::size_t limit);
    // Gives back the room the encoding reserved beyond its rows, once every row is in.
    void seal();
    std::size_t rows() const { return offsets_.size(); }
    std::size_t bytes() const;
    // The rows whose number lies in [first, last], in snapshot order, as a result set with the
    // list's columns.
    db::Query window(std::int64_t first, std::int64_t last) const;

    // Keeps the rows of a nested statement for the whole list (before the snapshot is shared);
    // bytes() counts them from then on.
    void keepNested(std::string statement, std::shared_ptr<const NestedSnapshot> rows);
    // The nested rows kept for `statement`, or null when none are.
    const NestedSnapshot* nested(std::string_view statement) const;

private:
    db::Query shape_;
    std::vector<std::pair<std::string, std::shared_ptr<const NestedSnapshot>>> nested_;
    std::size_t rowColumn_ = 0;
    std::string data_;                    // every row's encoded values, one after another
    std::vector<std::uint32_t> offsets_;  // where each row starts in data_
    std::vector<std::int64_t> numbers_;   // each row's number
    bool ascending_ = true;               // numbers_ ascend: windows are found by bisection
};

struct SnapshotSettings {
    bool enabled = true;
    std::size_t sessionBytes = 64u << 20;
    std::size_t processBytes = 512u << 20;
    std::chrono::milliseconds idle{300000};

    // "download-snapshots" (on), "download-snapshot-session-kb" (65536),
    // "download-snapshot-process-mb" (512), "download-snapshot-idle-ms" (300000).
    static SnapshotSettings fromSettings(const Settings& s);
};

// Every session's snapshots, with the budgets; shared by the modules of one server.
class SnapshotStore {
public:
    using Clock = std::chrono::steady_clock;
    explicit SnapshotStore(SnapshotSettings settings);
    ~SnapshotStore();
    SnapshotStore(const SnapshotStore&) = delete;
    SnapshotStore& operator=(const SnapshotStore&) = delete;

    const SnapshotSettings& settings() const { return settings_; }
    std::uint64_t newSession() { return nextSession_.fetch_add(1) + 1; }

    // What a session holds for a list (its all-rows statement) and values.
    struct Found {
        std::shared_ptr<const RowSnapshot> rows;  // null when none
        bool fallback = false;                    // the list did not fit: run it page by page
    };
    Found find(std::uint64_t session, const std::string& list, const std::string& values);
    // Drops what the session holds for the list (a new count).
    void drop(std::uint64_t session, const std::string& list);
    void dropSession(std::uint64_t session);
    // The bytes a new snapshot of the session may take now.
    std::size_t room(std::uint64_t session);
    // Keeps `rows` for the list and values (replacing what the session held for the list),
    // making room among the session's other lists; false when the budgets refuse it, and the
    // list is then marked as fallback.
    bool keep(std::uint64_t session, const std::string& list, const std::string& values,
              std::shared_ptr<const RowSnapshot> rows);
    void markFallback(std::uint64_t session, const std::string& list, const std::string& values);

private:
    struct Entry {
        std::string list;
        std::string values;
        std::shared_ptr<const RowSnapshot> rows;
        std::size_t bytes = 0;
        bool fallback = false;
        Clock::time_point lastUse;
    };
    // Drops entries idle past the setting (every session's). Called with the mutex held.
    void sweep(Clock::time_point now);
    void release(Entry& e);
    std::size_t sessionBytes(const std::vector<Entry>& entries) const;

    const SnapshotSettings settings_;
    std::atomic<std::uint64_t> nextSession_{0};
    std::mutex mutex_;
    std::unordered_map<std::uint64_t, std::vector<Entry>> sessions_;
    std::size_t bytes_ = 0;
    Clock::time_point lastSweep_{};
};

// A session's hold on the store: an id of its own, and every snapshot dropped when it ends.
class SessionSnapshots {
public:
    explicit SessionSnapshots(std::shared_ptr<SnapshotStore> store);
    ~SessionSnapshots();
    SessionSnapshots(const SessionSnapshots&) = delete;
    SessionSnapshots& operator=(const SessionSnapshots&) = delete;

    SnapshotStore* store() const { return store_.get(); }
    std::uint64_t id() const { return id_; }

private:
    std::shared_ptr<SnapshotStore> store_;
    std::uint64_t id_ = 0;
};

// A row number (LINHA) as an integer; NULL sorts before every number.
std::int64_t snapshotRowNumber(const db::Value& v);

// Bound values as one key text (kind and value of each).
std::string snapshotValuesKey(std::span<const db::Value> values);

}  // namespace syncservice::server
