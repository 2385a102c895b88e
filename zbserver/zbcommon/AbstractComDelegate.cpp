#include "zbcommon/AbstractComDelegate.h"

#include "interfaces/ComIdentifiers.h"
#include "platform/dbus/ComObject.h"
#include "zbcommon/CommunicationException.h"
#include "zbcommon/DataFolder.h"
#include "zbcommon/Logger.h"
#include "zbcommon/SystemQuitMark.h"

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
    if (findComClass(getClsid()))
        hr = platform::dbus::createComInstance(*connection_, comClassTarget(), comInterface_, 10, createTimeout_);
    if (platform::failed(hr) || !comInterface_)
        creationFailed(hr);
    comInterface_->setRevival([this](platform::dbus::ComObject& object) { return revive(object); });
    connected = true;
    return comInterface_.get();
}

platform::dbus::ComClassTarget AbstractComDelegate::comClassTarget() const
{
    const ComClassAddress* address = findComClass(getClsid());
    platform::dbus::ComClassTarget target{address ? std::string(address->busName) : std::string(), getClsid(), getIid()};
    target.startServer = mayStartServer();
    return target;
}

bool AbstractComDelegate::mayStartServer() const
{
    switch (serverStart_) {
    case ServerStart::WhenNeeded:
        return true;
    case ServerStart::OnlyWhenRunning:
        return false;
    case ServerStart::UnlessQuitOnPurpose:
        return !SystemQuitMark::isSet(currentDataFolder());
    }
    return true;
}

void AbstractComDelegate::creationFailed(platform::HRESULT hr)
{
    comInterface_.reset();
    connected = false;
    // A connection that lost its bus would fail every later attempt too.
    connection_.reset();
    logCreationFailure(hr);
    throw CommunicationException("Failed to COM create instance", hr);
}

void AbstractComDelegate::logCreationFailure(platform::HRESULT hr)
{
    // Expected whenever the server was quit, also when it left while the object was being
    // created: no failure worth an ERROR line.
    const bool quit = hr == platform::RPC_S_SERVER_UNAVAILABLE
                      || (hr == platform::RPC_S_CALL_FAILED && SystemQuitMark::isSet(currentDataFolder()));
    if (serverStart_ != ServerStart::WhenNeeded && quit)
        logger->debugf(GET_COM_INTERFACE_SOURCE, L"%s is not running; it was not started.", getName().c_str());
    else
        logger->errorf(GET_COM_INTERFACE_SOURCE, L"Failed to COM create instance for %s. HRESULT: %x",
                       getName().c_str(), static_cast<unsigned>(hr));
}

// The bus reports the end of the server's connection, so this asks nothing of the server.
bool AbstractComDelegate::isAlive()
{
    if (comInterface_ && comInterface_->isAlive())
        return true;
    logger->infof(IS_ALIVE_SOURCE, L"COM object %s is not alive anymore.", getName().c_str());
    return false;
}

// A call found the server gone before it was delivered (the news of its end had not arrived
// when the call left): the same as finding it dead before the call, so the object is created
// anew on the same connection, which the bus has just proved to work, and the call goes again.
// Throws CommunicationException when no new instance can be created; the object then stays
// dead, and the next call starts over with a new connection.
bool AbstractComDelegate::revive(platform::dbus::ComObject& object)
{
    logger->infof(IS_ALIVE_SOURCE, L"COM object %s is not alive anymore.", getName().c_str());
    platform::HRESULT hr = platform::REGDB_E_CLASSNOTREG;
    if (findComClass(getClsid()))
        hr = platform::dbus::recreateComInstance(*connection_, comClassTarget(), object, 10, createTimeout_);
    if (platform::failed(hr)) {
        logCreationFailure(hr);
        throw CommunicationException("Failed to COM create instance", hr);
    }
    return true;
}

void AbstractComDelegate::disconnect()
{
    comInterface_.reset();
    connected = false;
}
