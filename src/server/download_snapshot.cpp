/*
 * Keeps the rows of a list's all-rows statement in memory for a session, so that later page
 * windows are cut from those rows instead of running the statement again. Rows are stored as one
 * byte string per snapshot plus a start offset per row. RowSnapshot also records each row's number
 * for window(), and NestedSnapshot records a key per row, which seal() sorts into groups that
 * rowsOf() searches. SnapshotStore holds each session's entries under one mutex, charges their
 * bytes() against a per-session and a process budget, and drops idle or least recently used
 * entries. add() takes a byte limit, such as the one room() gives, and keep() takes the sealed
 * snapshot; find() returns it only while the values key matches.
 */
#include "server/download_snapshot.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "common/settings.h"

namespace syncservice::server {

// A function-local static is built once, on first call, with thread-safe initialisation; the store
// raises and lowers bytes and lists as entries gain and lose rows.
SnapshotCounters& snapshotCounters() {
    static SnapshotCounters counters;
    return counters;
}

// --- the encoding of values ----------------------------------------------------------------------
//
// One tag byte per value, then its payload: nothing for NULL; a varint length and the bytes for
// texts and decimals (their '.'-text); a zigzag varint for integers; the 8 bytes of a double; a
// varint year and five bytes for a date-time. Values read back are equal to those written.

namespace {

// Written as each value's first byte; decode() turns any other byte into NULL.
enum Tag : unsigned char { kNull, kText, kInteger, kFloat, kDecimal, kDateTime };

// Seven bits per byte, low group first, with the high bit set on every byte but the last. For
// example, 300 is written as 0xAC then 0x02.
void putVarint(std::string& out, std::uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<char>((v & 0x7F) | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<char>(v));
}

// Advances p past the bytes putVarint wrote and stops at the first byte without the high bit. For
// example, 0xAC 0x02 gives 44 | (2 << 7) = 300.
std::uint64_t getVarint(const char*& p) {
    std::uint64_t v = 0;
    for (int shift = 0;; shift += 7) {
        const auto b = static_cast<unsigned char>(*p++);
        v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
        if (!(b & 0x80)) return v;
    }
}

void encode(std::string& out, const db::Value& v) {
    using K = db::Value::Kind;
    switch (v.kind()) {
    case K::Null: out.push_back(static_cast<char>(kNull)); break;
    case K::Text:
    case K::Decimal:
        out.push_back(static_cast<char>(v.kind() == K::Text ? kText : kDecimal));
        // The length comes first so decode() takes exactly that many bytes, which lets the text
        // hold any byte, NUL included.
        putVarint(out, v.raw().size());
        out += v.raw();
        break;
    case K::Integer: {
        out.push_back(static_cast<char>(kInteger));
        const auto i = v.rawInteger();
        // Zigzag maps 0, -1, 1, -2 to 0, 1, 2, 3, so small negatives stay short varints; i >> 63
        // is all ones for a negative i. For example, -3 gives (-6) ^ all-ones = 5.
        putVarint(out, (static_cast<std::uint64_t>(i) << 1) ^ static_cast<std::uint64_t>(i >> 63));
        break;
    }
    case K::Float: {
        out.push_back(static_cast<char>(kFloat));
        char b[sizeof(double)];
        const double d = v.rawDouble();
        // Copies the bit pattern in the machine's byte order, so NaN and -0.0 come back bit for
        // bit.
        std::memcpy(b, &d, sizeof d);
        out.append(b, sizeof b);
        break;
    }
    case K::DateTime: {
        out.push_back(static_cast<char>(kDateTime));
        const auto& t = v.rawDateTime();
        // The year goes through uint32, so a negative year round-trips: -1 is written as
        // 0xFFFFFFFF, and decode casts it back to int.
        putVarint(out, static_cast<std::uint64_t>(static_cast<std::uint32_t>(t.year)));
        // Each of the five parts takes one byte, so only values in -128..127 come back unchanged.
        for (int part : {t.month, t.day, t.hour, t.minute, t.second}) out.push_back(static_cast<char>(part));
        break;
    }
    }
}

// The encoding has no count or end mark, so callers decode exactly as many values as a row holds,
// and p is left at the next value.
db::Value decode(const char*& p) {
    const auto tag = static_cast<unsigned char>(*p++);
    switch (tag) {
    case kText:
    case kDecimal: {
        const auto n = static_cast<std::size_t>(getVarint(p));
        std::string text(p, n);
        p += n;
        return tag == kText ? db::Value::text(std::move(text)) : db::Value::decimal(std::move(text));
    }
    case kInteger: {
        const std::uint64_t z = getVarint(p);
        // Undoes the zigzag: ~(z & 1) + 1 is all ones when the low bit is set and zero otherwise,
        // so z = 5 gives 2 ^ all-ones = -3.
        return db::Value::integer(static_cast<std::int64_t>((z >> 1) ^ (~(z & 1) + 1)));
    }
    case kFloat: {
        double d;
        // memcpy reads from p even though p may not be aligned for a double.
        std::memcpy(&d, p, sizeof d);
        p += sizeof d;
        return db::Value::floating(d);
    }
    case kDateTime: {
        regional::DateTime t;
        t.year = static_cast<int>(static_cast<std::uint32_t>(getVarint(p)));
        for (int* part : {&t.month, &t.day, &t.hour, &t.minute, &t.second})
            *part = static_cast<signed char>(*p++);
        return db::Value::dateTime(t);
    }
    // kNull and any unknown byte both give NULL and consume only the tag.
    default: return db::Value::null();
    }
}

}  // namespace

std::int64_t snapshotRowNumber(const db::Value& v) {
    // The smallest int64, so NULL sorts first in the ascending check and in window() ranges; a
    // value asInteger() cannot read becomes 0.
    if (v.isNull()) return std::numeric_limits<std::int64_t>::min();
    return v.asInteger().value_or(0);
}

// Each value starts with its tag and carries its length or fixed size, so the key reflects the
// kind and content of every value in order. An empty span gives an empty key.
std::string snapshotValuesKey(std::span<const db::Value> values) {
    std::string key;
    for (const auto& v : values) encode(key, v);
    return key;
}

// --- RowSnapshot ---------------------------------------------------------------------------------

RowSnapshot::RowSnapshot(const db::Query& shape, std::string_view rowColumn)
    : shape_(db::Query::detached(shape, {})), rowColumn_(shape.column(rowColumn)) {}

// Encodes straight onto data_ and cuts it back to start when refused, so a refused row leaves the
// snapshot as it was.
bool RowSnapshot::add(std::span<const db::Value> row, std::size_t limit) {
    const std::size_t start = data_.size();
    for (const auto& v : row) encode(data_, v);
    // Counts the data plus one offset and one number for each row kept so far and this one. For
    // example, with data_ at 200,000 bytes after this row and 1,000 rows already kept, the need is
    // 200,000 + 1,001 × 12 = 212,012.
    const std::size_t need = data_.size() + (offsets_.size() + 1) * (sizeof(std::uint32_t) + sizeof(std::int64_t));
    if (need > limit || data_.size() > std::numeric_limits<std::uint32_t>::max()) {
        data_.resize(start);
        return false;
    }
    offsets_.push_back(static_cast<std::uint32_t>(start));
    // row must hold at least rowColumn_ + 1 values.
    const std::int64_t number = snapshotRowNumber(row[rowColumn_]);
    // A single number below its predecessor turns off bisection for good, and window() then scans
    // every row.
    if (!numbers_.empty() && number < numbers_.back()) ascending_ = false;
    numbers_.push_back(number);
    return true;
}

// Trims capacity, since bytes() counts capacity rather than size.
void RowSnapshot::seal() {
    data_.shrink_to_fit();
    offsets_.shrink_to_fit();
    numbers_.shrink_to_fit();
}

// An estimate: capacities, a flat 64 bytes per column for the shape, and each nested snapshot kept
// so far. keep() charges this figure against the budgets.
std::size_t RowSnapshot::bytes() const {
    std::size_t n = sizeof *this + data_.capacity() + offsets_.capacity() * sizeof(std::uint32_t) +
                    numbers_.capacity() * sizeof(std::int64_t) + shape_.columnCount() * 64;
    for (const auto& [text, rows] : nested_) n += text.capacity() + rows->bytes();
    return n;
}

// --- NestedSnapshot ------------------------------------------------------------------------------

NestedSnapshot::NestedSnapshot(const db::Query& shape, std::string_view keyColumn)
    : shape_(db::Query::detached(shape, {})), keyColumn_(shape.column(keyColumn)) {}

bool NestedSnapshot::add(std::span<const db::Value> row, std::size_t limit) {
    const std::size_t start = data_.size();
    for (const auto& v : row) encode(data_, v);
    // rowsOf() looks keys up by the same asText() form, so keys of any kind match by their text.
    std::string key = row[keyColumn_].asText();
    // Each row's offset and its key's share of the groups (a key of its own at most).
    const std::size_t need = data_.size() + (offsets_.size() + 1) * (sizeof(std::uint32_t) + sizeof(Group)) + key.size();
    if (need > limit || data_.size() > std::numeric_limits<std::uint32_t>::max()) {
        data_.resize(start);
        return false;
    }
    offsets_.push_back(static_cast<std::uint32_t>(start));
    rowKeys_.push_back(std::move(key));
    return true;
}

// Must follow the last add(), because rowKeys_ is emptied here. Row indices are sorted stably by
// key, offsets_ is rewritten in that order, and a Group opens at each new key. For example, keys
// B, A, B give order 1, 0, 2 and groups A{0,1}, B{1,2}.
void NestedSnapshot::seal() {
    std::vector<std::uint32_t> order(offsets_.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return rowKeys_[a] < rowKeys_[b]; });
    std::vector<std::uint32_t> offsets;
    offsets.reserve(order.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) {
        const std::uint32_t row = order[i];
        offsets.push_back(offsets_[row]);
        // The comparison runs before this row's key is moved, and every later row compares against
        // the moved copy in groups_.
        if (groups_.empty() || groups_.back().key != rowKeys_[row]) groups_.push_back({std::move(rowKeys_[row]), i, 0});
        ++groups_.back().count;
    }
    offsets_ = std::move(offsets);
    rowKeys_ = {};
    data_.shrink_to_fit();
    groups_.shrink_to_fit();
}

// Keys longer than 15 characters add their heap buffer; shorter ones are taken to sit inside the
// string object, which groups_.capacity() * sizeof(Group) already counts.
std::size_t NestedSnapshot::bytes() const {
    std::size_t n = sizeof *this + data_.capacity() + offsets_.capacity() * sizeof(std::uint32_t) +
                    groups_.capacity() * sizeof(Group) + shape_.columnCount() * 64;
    for (const auto& g : groups_)
        if (g.key.capacity() > 15) n += g.key.capacity();
    return n;
}

// The binary search needs groups_ sorted, so this works only after seal(). Unknown keys are
// skipped, rows come out key by key in the order given, and a key given twice yields its rows
// twice.
db::Query NestedSnapshot::rowsOf(std::span<const db::Value> keys) const {
    const std::size_t columns = shape_.columnCount();
    std::vector<db::Value> cells;
    for (const auto& k : keys) {
        const std::string key = k.asText();
        const auto g = std::lower_bound(groups_.begin(), groups_.end(), key,
                                        [](const Group& group, const std::string& v) { return group.key < v; });
        if (g == groups_.end() || g->key != key) continue;
        for (std::uint32_t i = g->first; i < g->first + g->count; ++i) {
            const char* p = data_.data() + offsets_[i];
            // Decodes columnCount() values per row, which assumes each added row had one value per
            // column.
            for (std::size_t c = 0; c < columns; ++c) cells.push_back(decode(p));
        }
    }
    return db::Query::detached(shape_, std::move(cells));
}

void RowSnapshot::keepNested(std::string statement, std::shared_ptr<const NestedSnapshot> rows) {
    // Nothing is checked for an existing entry; nested() returns the first entry kept under a
    // text.
    nested_.emplace_back(std::move(statement), std::move(rows));
}

const NestedSnapshot* RowSnapshot::nested(std::string_view statement) const {
    for (const auto& [text, rows] : nested_)
        if (text == statement) return rows.get();
    return nullptr;
}

// Both bounds are inclusive. For example, with numbers 1..250 ascending, window(101, 200) bisects
// to indices 100 and 200 and returns rows 100..199. When first > last, the result is empty.
db::Query RowSnapshot::window(std::int64_t first, std::int64_t last) const {
    std::vector<std::size_t> picked;
    if (ascending_) {
        const auto from = std::lower_bound(numbers_.begin(), numbers_.end(), first);
        const auto to = std::upper_bound(from, numbers_.end(), last);
        for (auto it = from; it < to; ++it) picked.push_back(static_cast<std::size_t>(it - numbers_.begin()));
    } else {
        // With unsorted numbers, every row is tested, and the rows still come out in snapshot
        // order.
        for (std::size_t i = 0; i < numbers_.size(); ++i)
            if (numbers_[i] >= first && numbers_[i] <= last) picked.push_back(i);
    }
    const std::size_t columns = shape_.columnCount();
    std::vector<db::Value> cells;
    cells.reserve(picked.size() * columns);
    for (std::size_t row : picked) {
        const char* p = data_.data() + offsets_[row];
        for (std::size_t c = 0; c < columns; ++c) cells.push_back(decode(p));
    }
    return db::Query::detached(shape_, std::move(cells));
}

// --- settings and the store ----------------------------------------------------------------------

SnapshotSettings SnapshotSettings::fromSettings(const Settings& s) {
    SnapshotSettings out;
    out.enabled = s.getBool("download-snapshots", true);
    const auto mb = [](std::int64_t v) { return static_cast<std::size_t>(std::max<std::int64_t>(v, 0)) << 20; };
    // The session budget is read in KiB (<< 10) and the process budget in MiB; negatives clamp to
    // 0. The default 65536 KiB equals the struct's 64 MiB.
    out.sessionBytes = static_cast<std::size_t>(std::max<std::int64_t>(s.getInt("download-snapshot-session-kb", 65536), 0)) << 10;
    out.processBytes = mb(s.getInt("download-snapshot-process-mb", 512));
    out.idle = std::chrono::milliseconds(std::max<std::int64_t>(s.getInt("download-snapshot-idle-ms", 300000), 0));
    return out;
}

SnapshotStore::SnapshotStore(SnapshotSettings settings) : settings_(settings) {}

// Releasing under the lock lowers the process counters by what this store still held.
SnapshotStore::~SnapshotStore() {
    std::lock_guard lock(mutex_);
    for (auto& [id, entries] : sessions_)
        for (auto& e : entries) release(e);
}

// Does nothing for an entry without rows, such as a fallback, so each kept snapshot lowers the
// counters once.
void SnapshotStore::release(Entry& e) {
    if (!e.rows) return;
    bytes_ -= e.bytes;
    snapshotCounters().bytes -= static_cast<std::int64_t>(e.bytes);
    snapshotCounters().lists -= 1;
    e.rows.reset();
    e.bytes = 0;
}

std::size_t SnapshotStore::sessionBytes(const std::vector<Entry>& entries) const {
    std::size_t n = 0;
    for (const auto& e : entries) n += e.bytes;
    return n;
}

void SnapshotStore::sweep(Clock::time_point now) {
    // Runs at most every 200 ms, and also whenever now is earlier than the last sweep.
    if (now - lastSweep_ < std::chrono::milliseconds(200) && now >= lastSweep_) return;
    lastSweep_ = now;
    for (auto it = sessions_.begin(); it != sessions_.end();) {
        auto& entries = it->second;
        std::erase_if(entries, [&](Entry& e) {
            // Fallback entries expire too, which ends their fallback mark.
            if (now - e.lastUse <= settings_.idle) return false;
            release(e);
            return true;
        });
        // Sessions left with no entries are erased.
        it = entries.empty() ? sessions_.erase(it) : std::next(it);
    }
}

// Each session holds at most one entry per list, because keep() and markFallback() remove the old
// one first. With other values, nothing is returned and the entry stays until it is replaced.
SnapshotStore::Found SnapshotStore::find(std::uint64_t session, const std::string& list, const std::string& values) {
    const auto now = Clock::now();
    std::lock_guard lock(mutex_);
    sweep(now);
    auto it = sessions_.find(session);
    if (it == sessions_.end()) return {};
    for (auto& e : it->second) {
        if (e.list != list) continue;
        if (e.values != values) return {};
        // Only a hit refreshes lastUse, which guards the entry against the idle sweep and against
        // eviction in keep().
        e.lastUse = now;
        return {e.rows, e.fallback};
    }
    return {};
}

void SnapshotStore::drop(std::uint64_t session, const std::string& list) {
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(session);
    if (it == sessions_.end()) return;
    std::erase_if(it->second, [&](Entry& e) {
        if (e.list != list) return false;
        release(e);
        return true;
    });
}

void SnapshotStore::dropSession(std::uint64_t session) {
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(session);
    if (it == sessions_.end()) return;
    for (auto& e : it->second) release(e);
    sessions_.erase(it);
}

// For example, with a 512 MiB process budget and 500 MiB held, 30 MiB of it by this session,
// others is 470 MiB, so the result is min(64, 42) = 42 MiB.
std::size_t SnapshotStore::room(std::uint64_t session) {
    std::lock_guard lock(mutex_);
    sweep(Clock::now());
    std::size_t own = 0;
    if (auto it = sessions_.find(session); it != sessions_.end()) own = sessionBytes(it->second);
    // The session's own snapshots give way to a new one; other sessions' do not.
    const std::size_t others = bytes_ - own;
    // Keeps the subtraction from wrapping when others exceed the process budget.
    const std::size_t process = settings_.processBytes > others ? settings_.processBytes - others : 0;
    return std::min(settings_.sessionBytes, process);
}

bool SnapshotStore::keep(std::uint64_t session, const std::string& list, const std::string& values,
                         std::shared_ptr<const RowSnapshot> rows) {
    const auto now = Clock::now();
    // Measured before locking, since it reads only rows.
    const std::size_t size = rows->bytes();
    std::lock_guard lock(mutex_);
    auto& entries = sessions_[session];
    // The list's old entry goes first, so its bytes do not count against the new one.
    std::erase_if(entries, [&](Entry& e) {
        if (e.list != list) return false;
        release(e);
        return true;
    });
    // Room among the session's other lists, least recently used first.
    auto fits = [&] {
        return sessionBytes(entries) + size <= settings_.sessionBytes && bytes_ + size <= settings_.processBytes;
    };
    // Evicts only this session's snapshots, least recently used first. Fallback entries cost
    // nothing and stay, so the loop stops once none hold rows, even if the process budget still
    // refuses.
    while (!fits()) {
        auto victim = std::min_element(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            // Entries holding rows order first, so min_element picks one while any exists.
            if (!a.rows != !b.rows) return static_cast<bool>(a.rows);  // entries holding rows first
            return a.lastUse < b.lastUse;
        });
        if (victim == entries.end() || !victim->rows) break;
        release(*victim);
        entries.erase(victim);
    }
    Entry e;
    e.list = list;
    e.values = values;
    e.lastUse = now;
    // Refused: a fallback entry takes the list's place, and find() reports it to later pages.
    if (!fits()) {
        e.fallback = true;
        entries.push_back(std::move(e));
        return false;
    }
    e.rows = std::move(rows);
    e.bytes = size;
    bytes_ += size;
    snapshotCounters().bytes += static_cast<std::int64_t>(size);
    snapshotCounters().lists += 1;
    entries.push_back(std::move(e));
    return true;
}

// The same outcome as a refused keep(), without measuring or evicting.
void SnapshotStore::markFallback(std::uint64_t session, const std::string& list, const std::string& values) {
    std::lock_guard lock(mutex_);
    auto& entries = sessions_[session];
    std::erase_if(entries, [&](Entry& e) {
        if (e.list != list) return false;
        release(e);
        return true;
    });
    Entry e;
    e.list = list;
    e.values = values;
    e.fallback = true;
    e.lastUse = Clock::now();
    entries.push_back(std::move(e));
}

// --- SessionSnapshots ----------------------------------------------------------------------------

SessionSnapshots::SessionSnapshots(std::shared_ptr<SnapshotStore> store) : store_(std::move(store)) {
    // newSession() returns fetch_add + 1, so ids start at 1 and 0 stays for an object without a
    // store.
    if (store_) id_ = store_->newSession();
}

SessionSnapshots::~SessionSnapshots() {
    // Frees the session's snapshots at once instead of leaving them to the idle sweep.
    if (store_) store_->dropSession(id_);
}

}  // namespace syncservice::server
