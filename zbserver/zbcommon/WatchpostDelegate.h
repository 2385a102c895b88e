#pragma once

#include "zbcommon/AbstractComDelegate.h"

// Stops Watchpost's event adapter. Every failure is a CommunicationException. Neither call
// starts a Watchpost that is not running: each then does nothing and says so at DEBUG level.
class WatchpostDelegate : public AbstractComDelegate {
public:
    WatchpostDelegate() = default;
    ~WatchpostDelegate() override = default;

    platform::Guid getClsid() const override;
    platform::Guid getIid() const override;

    void stopAdapter();
    void quit();
};
