#pragma once
// The bytes that requests being read and answers being built may hold at once, process-wide
// (setting body-budget-bytes). A holder takes its share before it grows and gives it back when
// it is done; a share that does not fit is refused, and the caller answers "try again later".
#include <algorithm>
#include <cstddef>
#include <mutex>

namespace syncservice {

class MemoryBudget {
public:
    explicit MemoryBudget(std::size_t total) : total_(total) {}
    bool take(std::size_t n) {
        std::lock_guard lock(mutex_);
        if (n > total_ - used_) return false;
        used_ += n;
        return true;
    }
    void give(std::size_t n) {
        std::lock_guard lock(mutex_);
        used_ -= std::min(n, used_);
    }
    std::size_t total() const { return total_; }
    std::size_t used() const {
        std::lock_guard lock(mutex_);
        return used_;
    }

private:
    const std::size_t total_;
    mutable std::mutex mutex_;
    std::size_t used_ = 0;
};

// One holder's share of the budget; given back on reset or destruction.
class MemoryShare {
public:
    MemoryShare() = default;
    MemoryShare(const MemoryShare&) = delete;
    MemoryShare& operator=(const MemoryShare&) = delete;
    ~MemoryShare() { reset(); }
    // Holds `n` bytes in all (more or fewer than before); false, holding what it held, when the
    // budget has not enough left.
    bool hold(MemoryBudget& budget, std::size_t n) {
        if (budget_ && budget_ != &budget) reset();
        budget_ = &budget;
        if (n > held_) {
            if (!budget.take(n - held_)) return false;
        } else {
            budget.give(held_ - n);
        }
        held_ = n;
        return true;
    }
    void reset() {
        if (budget_ && held_) budget_->give(held_);
        held_ = 0;
    }
    std::size_t held() const { return held_; }

private:
    MemoryBudget* budget_ = nullptr;
    std::size_t held_ = 0;
};

}  // namespace syncservice
