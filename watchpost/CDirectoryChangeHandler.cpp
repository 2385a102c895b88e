/*
 * Base handler whose callbacks do nothing and whose filter accepts every notice. It keeps an
 * intrusive reference count that deletes the object at zero. It also records the one watcher it is
 * attached to and how many watches it holds there.
 */
#include "watchpost/CDirectoryChangeHandler.h"

#include "watchpost/CDirectoryChangeWatcher.h"

CDirectoryChangeHandler::~CDirectoryChangeHandler()
{
    detachFromWatcher();
}

long CDirectoryChangeHandler::addRef()
{
    return ++referenceCount_;
}

long CDirectoryChangeHandler::release()
{
    const long count = --referenceCount_;
    // Deletes itself when the last reference goes, so the caller must not touch the object after a
    // return of 0.
    if (count == 0)
        delete this;
    return count;
}

void CDirectoryChangeHandler::fileAdded(const std::wstring&) {}
void CDirectoryChangeHandler::fileRemoved(const std::wstring&) {}
void CDirectoryChangeHandler::fileRenamed(const std::wstring&, const std::wstring&) {}
void CDirectoryChangeHandler::fileModified(const std::wstring&) {}
void CDirectoryChangeHandler::readFailed(std::uint32_t, const std::wstring&) {}
void CDirectoryChangeHandler::watchStarted(std::uint32_t, const std::wstring&) {}
void CDirectoryChangeHandler::watchStopped(const std::wstring&) {}

bool CDirectoryChangeHandler::acceptNotification(std::uint32_t, const std::wstring&, const std::wstring&)
{
    return true;
}

std::wstring CDirectoryChangeHandler::getChangedDirectoryName() const
{
    std::lock_guard lock(lock_);
    return directoryName_;
}

void CDirectoryChangeHandler::setChangedDirectoryName(const std::wstring& directory)
{
    std::lock_guard lock(lock_);
    directoryName_ = directory;
}

void CDirectoryChangeHandler::attachWatcher(CDirectoryChangeWatcher* watcher)
{
    CDirectoryChangeWatcher* previous;
    {
        std::lock_guard lock(lock_);
        previous = attachedWatcher_;
        // A first attachment, or another watch on the same watcher, only counts one more watch.
        if (!previous || previous == watcher) {
            attachedWatcher_ = watcher;
            ++watchCount_;
            return;
        }
    }
    // For a different watcher, every watch on the old one is dropped first; if that reports
    // failure, the new watcher is not recorded and the handler stays unattached.
    if (detachFromWatcher()) {
        std::lock_guard lock(lock_);
        attachedWatcher_ = watcher;
        watchCount_ = 1;
    }
}

bool CDirectoryChangeHandler::detachFromWatcher()
{
    CDirectoryChangeWatcher* watcher;
    {
        std::lock_guard lock(lock_);
        watcher = attachedWatcher_;
    }
    if (!watcher)
        return true;
    // unwatchHandler releases each watch's count, which clears the attachment at 0.
    const bool removed = watcher->unwatchHandler(this);
    std::lock_guard lock(lock_);
    attachedWatcher_ = nullptr;
    watchCount_ = 0;
    return removed;
}

void CDirectoryChangeHandler::releaseWatcher()
{
    std::lock_guard lock(lock_);
    // The count never drops below zero, and the last watch clears the attachment.
    if (--watchCount_ <= 0) {
        watchCount_ = 0;
        attachedWatcher_ = nullptr;
    }
}
