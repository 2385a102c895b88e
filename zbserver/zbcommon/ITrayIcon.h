/*
 * Declares the calls that show, remove and animate a notification-area icon and show info texts,
 * general or for created, deleted, changed and renamed items.
 */
#pragma once

#include <string>

// Drives a notification-area icon without naming who shows it.
class ITrayIcon {
public:
    virtual void showIcon() = 0;
    virtual void removeIcon() = 0;
    virtual void startAnimation() = 0;
    virtual void stopAnimation() = 0;
    virtual void showInfo(const std::wstring& text) = 0;
    virtual void showInfoCreated(const std::wstring& text) = 0;
    virtual void showInfoDeleted(const std::wstring& text) = 0;
    virtual void showInfoChanged(const std::wstring& text) = 0;
    virtual void showInfoRenamed(const std::wstring& text) = 0;

protected:
    // Protected and non-virtual, so an implementation cannot be deleted through an ITrayIcon
    // pointer.
    ~ITrayIcon() = default;
};
