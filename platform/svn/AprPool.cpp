/*
 * Each AprPool owns at most one pool and holds null once moved from; a creation failure throws
 * SvnError.
 */
#include "platform/svn/AprPool.h"

#include "platform/svn/SvnError.h"
#include "platform/svn/SvnLibrary.h"

#include <utility>

namespace platform {

namespace {

apr_pool_t* createPool(apr_pool_t* parent)
{
    apr_pool_t* pool = nullptr;
    const apr_status_t status = apr_pool_create(&pool, parent);
    if (status != APR_SUCCESS)
        throw SvnError("Could not create APR pool", status);
    return pool;
}

} // namespace

AprPool::AprPool()
{
    // The library must be initialised before the first root pool exists.
    initialiseSvnLibrary();
    pool_ = createPool(nullptr);
}

AprPool::AprPool(apr_pool_t* parent) : pool_(createPool(parent)) {}

AprPool::~AprPool()
{
    if (pool_)
        apr_pool_destroy(pool_);
}

AprPool::AprPool(AprPool&& other) noexcept : pool_(std::exchange(other.pool_, nullptr)) {}

AprPool& AprPool::operator=(AprPool&& other) noexcept
{
    if (this != &other) {
        // Destroys the pool held so far before taking the other's.
        if (pool_)
            apr_pool_destroy(pool_);
        pool_ = std::exchange(other.pool_, nullptr);
    }
    return *this;
}

void AprPool::clear() noexcept
{
    if (pool_)
        apr_pool_clear(pool_);
}

} // namespace platform
