#pragma once

#include <apr_pools.h>

namespace platform {

// Owns one APR pool: a root pool, or a sub-pool of another pool. Destroying a pool destroys
// its sub-pools, so a sub-pool must not outlive its parent. Creating a root pool initialises
// the library first.
class AprPool {
public:
    AprPool();
    explicit AprPool(apr_pool_t* parent);
    ~AprPool();
    AprPool(AprPool&& other) noexcept;
    AprPool& operator=(AprPool&& other) noexcept;
    AprPool(const AprPool&) = delete;
    AprPool& operator=(const AprPool&) = delete;

    apr_pool_t* get() const noexcept { return pool_; }
    operator apr_pool_t*() const noexcept { return pool_; }

    // Frees everything allocated in the pool and its sub-pools, keeping the pool itself.
    void clear() noexcept;

private:
    apr_pool_t* pool_ = nullptr;
};

} // namespace platform
