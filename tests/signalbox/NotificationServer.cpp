/*
 * Runs dunst as a child process with a configuration written for the test and waits until it owns
 * the notifications bus name. It then talks to it through a proxy on its control interface to
 * count, close and read back notices. pause and resume send SIGSTOP and SIGCONT to the process.
 * The destructor resumes a paused process first, then drops the proxy and connection before
 * stopping the program. Two free helpers make a fresh temporary folder and sort notice summaries
 * so they can be compared regardless of order.
 */
#include "NotificationServer.h"

#include "WaitFor.h"

#include "platform/dbus/NameOwner.h"

#include <sdbus-c++/sdbus-c++.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <map>
#include <stdexcept>

namespace chxtest {

namespace {

constexpr const char* PROGRAM = "/usr/bin/dunst";
constexpr const char* SERVICE = "org.freedesktop.Notifications";
constexpr const char* PATH = "/org/freedesktop/Notifications";
constexpr const char* CONTROL = "org.dunstproject.cmd0";

bool serviceOwned()
{
    bool owned = false;
    // A failed lookup counts as not owned, so waitFor keeps polling rather than failing early.
    return platform::succeeded(platform::dbus::isNameOwned(SERVICE, owned)) && owned;
}

} // namespace

bool NotificationServer::installed()
{
    return std::filesystem::exists(PROGRAM);
}

NotificationServer::NotificationServer(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    const std::filesystem::path configuration = folder / "dunstrc";
    // Each urgency's format puts its label before the summary (%s) and, after a newline, the body
    // (%b), which is what Received::shown holds.
    std::ofstream(configuration) << "[global]\n"
                                    "    notification_limit = 0\n"
                                    "    history_length = 100\n"
                                    "[urgency_low]\n    format = \"LOW %s\\n%b\"\n"
                                    "[urgency_normal]\n    format = \"NORMAL %s\\n%b\"\n"
                                    "[urgency_critical]\n    format = \"CRITICAL %s\\n%b\"\n";
    // The configuration file must be complete before the program starts; the temporary ofstream is
    // flushed and closed at the end of the statement above.
    program_ = std::make_unique<BackgroundProgram>(std::vector<std::string>{PROGRAM, "-config", configuration.string()});
    // The 30 second wait covers the server's start-up; when it runs out the constructor throws and
    // program_ is released with this object.
    if (!waitFor([] { return serviceOwned(); }, std::chrono::seconds(30)))
        throw std::runtime_error("the notification server did not take its bus name");
    connection_ = sdbus::createSessionBusConnection();
    proxy_ = sdbus::createProxy(*connection_, SERVICE, PATH);
}

NotificationServer::~NotificationServer()
{
    resume();
    proxy_.reset();
    connection_.reset();
    program_->stop();
}

void NotificationServer::pause()
{
    // On failure it throws and paused_ stays false, so the destructor sends no SIGCONT.
    if (::kill(program_->pid(), SIGSTOP) != 0)
        throw std::runtime_error("cannot stop the notification server");
    paused_ = true;
}

void NotificationServer::resume()
{
    // paused_ is cleared only when SIGCONT was delivered; calling it when not paused does nothing.
    if (paused_ && ::kill(program_->pid(), SIGCONT) == 0)
        paused_ = false;
}

std::size_t NotificationServer::displayed()
{
    // The control interface answers a 32-bit count, widened here to size_t.
    return proxy_->getProperty("displayedLength").onInterface(CONTROL).get<std::uint32_t>();
}

std::vector<NotificationServer::Received> NotificationServer::closeAllAndRead()
{
    proxy_->callMethod("NotificationCloseAll").onInterface(CONTROL);
    return history();
}

std::vector<NotificationServer::Received> NotificationServer::history()
{
    std::vector<std::map<std::string, sdbus::Variant>> history;
    // Each history entry is a map of field names to variants; at() throws std::out_of_range if a
    // field is missing, and get fails if its type differs.
    proxy_->callMethod("NotificationListHistory").onInterface(CONTROL).storeResultsTo(history);
    std::vector<Received> received;
    for (const auto& notice : history)
        received.push_back({notice.at("summary").get<std::string>(), notice.at("body").get<std::string>(),
                            notice.at("message").get<std::string>(), notice.at("timeout").get<std::int64_t>()});
    return received;
}

std::filesystem::path emptyTestFolder(const std::string& name)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / name;
    // remove_all first, so nothing from an earlier run of the same name is left.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

std::vector<std::string> summariesOf(const std::vector<NotificationServer::Received>& received)
{
    std::vector<std::string> result;
    for (const auto& notice : received)
        result.push_back(notice.summary);
    // Sorted so that tests compare notices without depending on the order the server listed them
    // in.
    std::sort(result.begin(), result.end());
    return result;
}

} // namespace chxtest
