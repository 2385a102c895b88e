#include "zbcommon/AbstractComDelegate.h"

#include "interfaces/ComIdentifiers.h"
#include "platform/dbus/ComObject.h"
#include "zbcommon/CommunicationException.h"
#include "zbcommon/Logger.h"

namespace {
constexpr const wchar_t* GET_COM_INTERFACE_SOURCE = L"AbstractComDelegate::getComInterface()";
constexpr const wchar_t* IS_ALIVE_SOURCE = L"AbstractComDelegate::isAlive()";
} // namespace

AbstractComDelegate::AbstractComDelegate()
    : AbstractComDelegate(platform::dbus::DEFAULT_CALL_TIMEOUT)
{
}

AbstractComDelegate::AbstractComDelegate(std::chrono::microseconds callTimeout)
    : AbstractComDelegate(callTimeout, platform::dbus::LONG_CALL_TIMEOUT)
{
}

AbstractComDelegate::AbstractComDelegate(std::chrono::microseconds callTimeout, std::chrono::microseconds createTimeout)
    : logger(Logger::getInstance())
    , callTimeout_(callTimeout)
    , createTimeout_(createTimeout)
{
}

AbstractComDelegate::~AbstractComDelegate()
{
    if (connected)
        disconnect();
}

std::wstring AbstractComDelegate::getName() const
{
    return {};
}

platform::dbus::ComObject* AbstractComDelegate::getComInterface()
{
    if (connected) {
        if (isAlive())
            return comInterface_.get();
        disconnect();
        connection_.reset();
    }

    // The counterpart of initialising COM: the delegate's own bus connection.
    if (!connection_) {
        const platform::HRESULT hr = platform::dbus::ComConnection::open(connection_, callTimeout_);
        if (platform::failed(hr)) {
            logger->errorf(GET_COM_INTERFACE_SOURCE, L"Failed init COM for %s. HRESULT: %x", getName().c_str(),
                           static_cast<unsigned>(hr));
            throw CommunicationException("Failed to init COM", hr);
        }
    }

    platform::HRESULT hr = platform::REGDB_E_CLASSNOTREG;
    if (const ComClassAddress* address = findComClass(getClsid()))
        hr = platform::dbus::createComInstance(*connection_, {std::string(address->busName), getClsid(), getIid()},
                                               comInterface_, 10, createTimeout_);
    if (platform::failed(hr) || !comInterface_) {
        comInterface_.reset();
        // A connection that lost its bus would fail every later attempt too.
        connection_.reset();
        logger->errorf(GET_COM_INTERFACE_SOURCE, L"Failed to COM create instance for %s. HRESULT: %x",
                       getName().c_str(), static_cast<unsigned>(hr));
        throw CommunicationException("Failed to COM create instance", hr);
    }
    connected = true;
    return comInterface_.get();
}

bool AbstractComDelegate::isAlive()
{
    if (comInterface_ && comInterface_->ping())
        return true;
    logger->infof(IS_ALIVE_SOURCE, L"COM object %s is not alive anymore.", getName().c_str());
    return false;
}

void AbstractComDelegate::disconnect()
{
    comInterface_.reset();
    connected = false;
}
