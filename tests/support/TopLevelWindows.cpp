/*
 * Opens an xcb connection to the display named by DISPLAY and answers questions about the root
 * window's direct children. Each child that is mapped, viewable and not override-redirect is
 * returned with its title and the process id it claims. Each query sends a request and then blocks
 * on its reply, and a unique_ptr owns every reply and frees it. Atoms are looked up by name on
 * each call.
 */
#include "TopLevelWindows.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace chxtest {

namespace {

// xcb hands out replies allocated with malloc, which the caller releases with free.
template <typename Reply>
using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
ReplyPointer<Reply> owned(Reply* reply)
{
    return ReplyPointer<Reply>(reply, &std::free);
}

} // namespace

TopLevelWindows::TopLevelWindows()
    : connection_(xcb_connect(nullptr, nullptr), &xcb_disconnect)
{
    if (xcb_connection_has_error(connection_.get()))
        throw std::runtime_error("cannot reach the X display");
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_.get())).data->root;
}

TopLevelWindows::~TopLevelWindows() = default;

std::uint32_t TopLevelWindows::atom(const char* name) const
{
    auto reply = owned(xcb_intern_atom_reply(
        connection_.get(), xcb_intern_atom(connection_.get(), 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr));
    // With only_if_exists set to 0, the server creates a missing atom; a failed request yields
    // XCB_ATOM_NONE.
    return reply ? reply->atom : std::uint32_t(XCB_ATOM_NONE);
}

std::string TopLevelWindows::textProperty(std::uint32_t window, std::uint32_t property, std::uint32_t type) const
{
    // Reads at most 1024 32-bit units (4096 bytes). A reply type of NONE means the window lacks
    // the property, and an empty text is returned.
    auto reply = owned(xcb_get_property_reply(
        connection_.get(), xcb_get_property(connection_.get(), 0, window, property, type, 0, 1024), nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE)
        return {};
    const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return std::string(data, static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

pid_t TopLevelWindows::pidOf(std::uint32_t window) const
{
    auto reply = owned(xcb_get_property_reply(
        connection_.get(), xcb_get_property(connection_.get(), 0, window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1),
        nullptr));
    // _NET_WM_PID is one 32-bit CARDINAL; any other length counts as not given and yields 0.
    if (!reply || xcb_get_property_value_length(reply.get()) != 4)
        return 0;
    return static_cast<pid_t>(*static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get())));
}

std::vector<TopLevelWindow> TopLevelWindows::shown() const
{
    std::vector<TopLevelWindow> windows;
    auto tree = owned(xcb_query_tree_reply(connection_.get(), xcb_query_tree(connection_.get(), root_), nullptr));
    if (!tree)
        return windows;
    const auto* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    const auto utf8 = atom("UTF8_STRING");
    const auto netName = atom("_NET_WM_NAME");
    for (int i = 0; i < count; ++i) {
        auto attributes = owned(xcb_get_window_attributes_reply(
            connection_.get(), xcb_get_window_attributes(connection_.get(), children[i]), nullptr));
        // Skips unviewable windows and override-redirect ones, such as menus and tooltips that
        // bypass the window manager.
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || attributes->override_redirect)
            continue;
        TopLevelWindow window;
        window.id = children[i];
        window.title = textProperty(children[i], netName, utf8);
        // The UTF-8 _NET_WM_NAME comes first; the older WM_NAME is read only when that is missing
        // or empty.
        if (window.title.empty())
            window.title = textProperty(children[i], XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
        window.pid = pidOf(children[i]);
        windows.push_back(window);
    }
    return windows;
}

std::vector<TopLevelWindow> TopLevelWindows::shownWithTitle(const std::string& title) const
{
    std::vector<TopLevelWindow> matching;
    for (const auto& window : shown())
        if (window.title == title)
            matching.push_back(window);
    return matching;
}

void TopLevelWindows::requestClose(std::uint32_t window) const
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("WM_PROTOCOLS");
    // A WM_PROTOCOLS message carrying WM_DELETE_WINDOW asks the client to close the window itself,
    // as ICCCM defines.
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection_.get(), 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    // Without the flush, the event could stay in xcb's output buffer.
    xcb_flush(connection_.get());
}

} // namespace chxtest
