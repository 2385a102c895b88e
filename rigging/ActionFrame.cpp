/*
 * Runs installer action bodies inside a common frame that logs entry and turns any exception into
 * ACTION_FAILED. runActionWithItems first reads the session's custom action data as items. It
 * refuses that data before the body runs when an item is too long, too few items arrive, or a path
 * item is not absolute.
 */
#include "rigging/ActionFrame.h"

#include "zbcommon/CommunicationException.h"
#include "zbcommon/Logger.h"
#include "zbcommon/StringUtil.h"

namespace rigging {
namespace {

// The DEBUG line "ENTERING" with the action's name as source.
void logEntering(const wchar_t* source)
{
    Logger::getInstance()->entering(source);
}

} // namespace

std::vector<std::wstring> splitCustomActionData(const std::wstring& text)
{
    const std::wstring separator(ITEM_SEPARATOR);
    std::vector<std::wstring> items;
    std::size_t start = 0;
    // Each separator closes one item, and the text after the last separator is always pushed as a
    // final item. An empty text gives one empty item, and "A", separator, "B", separator gives
    // "A", "B" and "".
    for (std::size_t found = text.find(separator); found != std::wstring::npos; found = text.find(separator, start)) {
        items.push_back(text.substr(start, found - start));
        start = found + separator.size();
    }
    items.push_back(text.substr(start));
    return items;
}

std::optional<std::vector<std::wstring>> readCustomActionData(const InstallSession& session, const wchar_t* source)
{
    std::vector<std::wstring> items = splitCustomActionData(session.property(CUSTOM_ACTION_DATA));
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The limit applies to the UTF-8 length, so a non-ASCII character counts for more than one
        // byte.
        const std::size_t bytes = StringUtil::convertToUTF8(items[i]).size();
        if (bytes > MAX_ITEM_BYTES) {
            logError(source, L"The action data is refused: item " + std::to_wstring(i) + L" is "
                                 + std::to_wstring(bytes) + L" bytes long, more than "
                                 + std::to_wstring(MAX_ITEM_BYTES) + L"; nothing is done.");
            return std::nullopt;
        }
    }
    return items;
}

std::optional<std::vector<std::wstring>> readActionItems(const InstallSession& session, const wchar_t* source,
                                                         std::size_t needed, std::initializer_list<std::size_t> pathItems)
{
    auto items = readCustomActionData(session, source);
    if (!items)
        return std::nullopt;
    // Only the count is checked here. Each index in pathItems must be below needed, because the
    // loop below indexes items without a bounds check.
    if (items->size() < needed) {
        logError(source, L"The action data has no item " + std::to_wstring(items->size()) + L" (this action needs "
                             + std::to_wstring(needed) + L"); nothing is done.");
        return std::nullopt;
    }
    for (std::size_t index : pathItems) {
        const std::wstring& item = (*items)[index];
        if (item.empty() || item.front() != L'/') {
            logError(source, L"Item " + std::to_wstring(index) + L" of the action data is not an absolute path: '"
                                 + item + L"'; nothing is done.");
            return std::nullopt;
        }
    }
    return items;
}

void logError(const wchar_t* source, const std::wstring& text)
{
    Logger::getInstance()->error(text, source);
}

bool callProgram(const wchar_t* source, const wchar_t* receiver, const std::function<void()>& call)
{
    try {
        // Only CommunicationException becomes false. Any other exception passes to the caller, and
        // inside runGuarded it ends the action with ACTION_FAILED.
        call();
        return true;
    } catch (const CommunicationException&) {
        logError(source, L"CommunicationException calling " + std::wstring(receiver) + L".");
        return false;
    }
}

void showBox(const InstallSession& session, const std::wstring& text, BoxIcon icon)
{
    session.userInterface().showBox(BOX_TITLE, text, icon);
}

std::uint32_t failWithBox(const InstallSession& session, const std::wstring& text, BoxIcon icon)
{
    showBox(session, text, icon);
    return ACTION_FAILED;
}

std::uint32_t runGuarded(const wchar_t* source, const std::function<std::uint32_t()>& body)
{
    // Catches everything the body throws, so no exception leaves the action; a std::exception's
    // text is logged after decoding from UTF-8.
    try {
        return body();
    } catch (const std::exception& error) {
        logError(source, L"The action ended early: " + StringUtil::convertFromUTF8(error.what()));
    } catch (...) {
        logError(source, L"The action ended early.");
    }
    return ACTION_FAILED;
}

std::uint32_t runAction(const wchar_t* source, const std::function<std::uint32_t()>& body)
{
    // The entry line is logged inside the guard, so a throw from the logger also ends in
    // ACTION_FAILED.
    return runGuarded(source, [&] {
        logEntering(source);
        return body();
    });
}

std::uint32_t runActionWithItems(const InstallSession& session, const wchar_t* source, std::size_t needed,
                                 std::initializer_list<std::size_t> pathItems,
                                 const std::function<std::uint32_t(const ActionItems&)>& body)
{
    return runAction(source, [&] {
        // Items are read after the entry line, so refused data still shows the action as entered
        // before its error.
        const auto items = readActionItems(session, source, needed, pathItems);
        if (!items)
            return ACTION_FAILED;
        return body(*items);
    });
}

std::wstring widePath(const std::filesystem::path& path)
{
    // Takes the path's narrow string as UTF-8 and widens it.
    return StringUtil::convertFromUTF8(path.string());
}

} // namespace rigging
