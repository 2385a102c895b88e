#include "FakeServer.h"

#include "MessageCodec.h"

#include "interfaces/ComIdentifiers.h"
#include "platform/dbus/ClassObject.h"
#include "platform/dbus/HResultError.h"

#include <sdbus-c++/sdbus-c++.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <cstdio>
#include <thread>

#include "WaitFor.h"

namespace chxtest {

namespace {

// These must match remoteControlPath and remoteControlInterface in FakeServerRemote.cpp, which
// calls this object from another process.
constexpr const char* controlPath = "/com/quarnel/Chronodex/FakeControl";
constexpr const char* controlInterface = "com.quarnel.Chronodex.Test.FakeControl";

// Shared by every FakeServer in the process, so sequence numbers order calls across fakes; atomic
// because each fake handles calls on its own loop thread.
std::atomic<std::uint64_t> nextSequence{1};

std::filesystem::path interfaceFile(const char* name)
{
    return std::filesystem::path(CHX_INTERFACES_DIR) / name;
}

FakeServerAddress addressOf(const ComClassAddress& served, const char* xml)
{
    return {std::string(served.busName), std::string(served.objectPath), served.clsid.toString(),
            served.iid.toString(), interfaceFile(xml)};
}

} // namespace

FakeServerAddress coreServerAddress()
{
    return addressOf(COM_CLASS_ComHubworks, "IComHubworks.xml");
}

FakeServerAddress eventAdapterAddress()
{
    return addressOf(COM_CLASS_ComEventAdapter, "IComEventAdapter.xml");
}

FakeServerAddress mainWindowAddress()
{
    return addressOf(COM_CLASS_ComGUI, "IComGUI.xml");
}

FakeServerAddress trayAddress()
{
    return addressOf(COM_CLASS_ComTray, "IComTray.xml");
}

// Method and control objects are registered before the class object that is given the bus name,
// and the event loop only starts on its own thread once everything is in place.
FakeServer::FakeServer(FakeServerAddress address, Control control)
    : address_(std::move(address)), interface_(InterfaceDescription::load(address_.interfaceXml))
{
    connection_ = sdbus::createSessionBusConnection();
    registerMethods();
    if (control == Control::Served)
        serveControl();
    registerClassFactory();
    connection_->enterEventLoopAsync();
}

FakeServer::~FakeServer() { kill(); }

void FakeServer::registerMethods()
{
    object_ = sdbus::createObject(*connection_, address_.objectPath);
    for (const auto& [name, method] : interface_.methods) {
        object_->registerMethod(interface_.name, name, method.inSignature, method.outSignature,
                                [this, method = method](sdbus::MethodCall call) {
                                    handleCall(method, std::move(call));
                                });
    }
    object_->finishRegistration();
}

void FakeServer::registerClassFactory()
{
    platform::dbus::ServedClass served{platform::Guid::parse(address_.clsid), platform::Guid::parse(address_.iid),
                                       address_.objectPath};
    classObject_ = std::make_unique<platform::dbus::ClassObject>(*connection_, address_.busName, served,
                                                                 platform::dbus::ClassUse::MultipleUse);
    // Called from the loop thread, so the counter is updated under the mutex.
    classObject_->setOnInstanceCreated([this] {
        std::lock_guard lock(mutex_);
        ++instancesCreated_;
    });
}

void FakeServer::handleCall(const MethodDescription& method, sdbus::MethodCall call)
{
    // The call is journalled before its script is consulted, so failing, delayed and dying calls
    // all appear in the journal.
    FakeCall received{method.name, readValues(call, method.inSignature), nextSequence++};
    // The script is copied out under the lock, so the delay and the reply run without holding the
    // mutex; a method with no script keeps the defaults: no answer values, S_OK, no delay.
    FakeScript script;
    {
        std::lock_guard lock(mutex_);
        journal_.push_back(std::move(received));
        if (auto found = scripts_.find(method.name); found != scripts_.end())
            script = found->second;
    }
    // _Exit ends the process at once without destructors or exit handlers, so the caller gets no
    // reply, as from a crashed server.
    if (script.diesOnCall)
        std::_Exit(EXIT_FAILURE);
    // The delay sleeps on the loop thread, so later calls to this fake wait behind it.
    if (script.delay.count() > 0)
        std::this_thread::sleep_for(script.delay);
    // A failure takes precedence over any scripted answer: the HRESULT goes out as an error reply
    // and no out values are written.
    if (platform::failed(script.failure)) {
        call.createErrorReply(platform::dbus::hresultError(script.failure, "scripted failure")).send();
        return;
    }
    try {
        auto reply = call.createReply();
        // writeValues throws std::invalid_argument when the scripted values do not fit the out
        // signature, which the catch below turns into an error reply.
        writeValues(reply, method.outSignature, script.answer);
        reply.send();
    } catch (const std::invalid_argument& misfit) {
        // A scripted answer that does not fit the method: the test sees a failed call saying why.
        call.createErrorReply(sdbus::Error("com.quarnel.Chronodex.Test.BadScript", misfit.what())).send();
    }
}

void FakeServer::answer(const std::string& method, std::vector<FakeValue> outValues)
{
    std::lock_guard lock(mutex_);
    // Scripting an answer also clears any failure, so answer after fail makes the method succeed
    // again; a delay or dieOnCall set before is kept.
    scripts_[method].answer = std::move(outValues);
    scripts_[method].failure = platform::S_OK;
}

void FakeServer::fail(const std::string& method, platform::HRESULT hresult)
{
    std::lock_guard lock(mutex_);
    // The stored answer is left in place; it is simply not used while the failure is set.
    scripts_[method].failure = hresult;
}

void FakeServer::delay(const std::string& method, std::chrono::milliseconds delay)
{
    std::lock_guard lock(mutex_);
    scripts_[method].delay = delay;
}

void FakeServer::dieOnCall(const std::string& method)
{
    std::lock_guard lock(mutex_);
    scripts_[method].diesOnCall = true;
}

void FakeServer::reset()
{
    std::lock_guard lock(mutex_);
    // The quit flag is not touched, so a pending Quit survives a reset.
    scripts_.clear();
    journal_.clear();
    instancesCreated_ = 0;
}

FakeScript FakeServer::scriptOf(const std::string& method) const
{
    std::lock_guard lock(mutex_);
    auto found = scripts_.find(method);
    // An unscripted method reports a default script rather than adding an entry.
    return found == scripts_.end() ? FakeScript{} : found->second;
}

std::vector<FakeCall> FakeServer::journal() const
{
    std::lock_guard lock(mutex_);
    return journal_;
}

std::vector<FakeCall> FakeServer::callsOf(const std::string& method) const
{
    std::vector<FakeCall> calls;
    // Filters a snapshot from journal(), so the lock is taken once and entries can be moved out of
    // that copy.
    for (auto& call : journal())
        if (call.method == method)
            calls.push_back(std::move(call));
    return calls;
}

void FakeServer::clearJournal()
{
    std::lock_guard lock(mutex_);
    journal_.clear();
}

bool FakeServer::waitForCalls(std::size_t count, std::chrono::milliseconds limit) const
{
    // Each poll copies the whole journal under the lock and compares its size.
    return waitFor([&] { return journal().size() >= count; }, limit);
}

std::size_t FakeServer::instancesCreated() const
{
    std::lock_guard lock(mutex_);
    return instancesCreated_;
}

// Returns an empty name once kill has dropped the connection.
std::string FakeServer::uniqueName() const { return connection_ ? connection_->getUniqueName() : std::string(); }

void FakeServer::serveControl()
{
    // The control methods live on a second object at controlPath on the same connection as the
    // served interface.
    control_ = sdbus::createObject(*connection_, controlPath);
    control_->registerMethod("Answer")
        .onInterface(controlInterface)
        .implementedAs([this](const std::string& method, const std::vector<sdbus::Variant>& values) {
            std::vector<FakeValue> answerValues;
            // Values arrive as variants and are converted with fromVariant, so a remote answer is
            // stored exactly like a local one.
            for (const auto& value : values)
                answerValues.push_back(fromVariant(value));
            answer(method, std::move(answerValues));
        });
    control_->registerMethod("Fail").onInterface(controlInterface).implementedAs(
        [this](const std::string& method, std::int32_t hresult) { fail(method, hresult); });
    control_->registerMethod("Delay").onInterface(controlInterface).implementedAs(
        [this](const std::string& method, std::uint32_t milliseconds) {
            delay(method, std::chrono::milliseconds(milliseconds));
        });
    control_->registerMethod("DieOnCall").onInterface(controlInterface).implementedAs(
        [this](const std::string& method) { dieOnCall(method); });
    control_->registerMethod("Reset").onInterface(controlInterface).implementedAs([this] { reset(); });
    control_->registerMethod("ClearJournal").onInterface(controlInterface).implementedAs([this] {
        clearJournal();
    });
    control_->registerMethod("InstancesCreated").onInterface(controlInterface).implementedAs([this] {
        // The count is widened to a fixed 64-bit type for the reply; FakeServerRemote reads it
        // back as std::uint64_t.
        return static_cast<std::uint64_t>(instancesCreated());
    });
    control_->registerMethod("Journal").onInterface(controlInterface).implementedAs([this] {
        // Each entry goes out as (method, arguments as variants, sequence), the shape
        // FakeServerRemote::journal decodes.
        std::vector<sdbus::Struct<std::string, std::vector<sdbus::Variant>, std::uint64_t>> calls;
        for (const auto& call : journal()) {
            std::vector<sdbus::Variant> args;
            for (const auto& arg : call.args)
                args.push_back(toVariant(arg));
            calls.emplace_back(call.method, args, call.sequence);
        }
        return calls;
    });
    control_->registerMethod("Quit").onInterface(controlInterface).implementedAs([this] {
        std::lock_guard lock(mutex_);
        quitRequested_ = true;
        // The flag is set under the mutex before notifying, so a waiter that starts after Quit
        // still sees it through the wait predicate.
        quitChanged_.notify_all();
    });
    control_->finishRegistration();
}

void FakeServer::waitUntilQuitRequested()
{
    std::unique_lock lock(mutex_);
    quitChanged_.wait(lock, [this] { return quitRequested_; });
}

bool FakeServer::isRunning() const { return connection_ != nullptr; }

// Safe to call twice: once the connection is gone it returns early. It leaves the event loop
// first, then drops the objects before the connection they were created on.
void FakeServer::kill()
{
    if (!connection_)
        return;
    connection_->leaveEventLoop();
    control_.reset();
    classObject_.reset();
    object_.reset();
    connection_.reset();
}

} // namespace chxtest
