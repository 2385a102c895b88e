/*
 * Turns a helper request into the helper program's argument list and back. helperArguments writes
 * a switch followed by each text as a UTF-8 argument of its own. parseHelperArguments accepts only
 * the exact shapes that helperArguments writes and converts the texts back to wide strings.
 */
#include "pathbadge/core/HelperRequest.h"

#include "platform/base/TextEncoding.h"
#include "zbcommon/TrackedObjectRecord.h"

#include <charconv>

namespace pathbadge {

namespace {

constexpr const char* INFORMATION_SWITCH = "--information";
constexpr const char* ERROR_SWITCH = "--error";
constexpr const char* VIEW_OR_RESTORE_SWITCH = "--view-or-restore";

// The whole text must be a number above 0: "12" gives 12, while "", "12a", "+5", "0" and a value
// too large for int give nothing.
std::optional<int> positiveNumber(const std::string& text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value <= 0)
        return std::nullopt;
    return value;
}

} // namespace

HelperRequest viewOrRestoreRequest(const TrackedObjectRecord& object, int revision)
{
    return HelperViewOrRestore{object.getPath().toString(), object.getCompanionPath().toString(), revision};
}

std::vector<std::string> helperArguments(const HelperRequest& request)
{
    if (const auto* box = std::get_if<HelperBox>(&request))
        return {box->kind == HelperBox::Kind::Error ? ERROR_SWITCH : INFORMATION_SWITCH, platform::toUtf8(box->text)};
    const auto& choice = std::get<HelperViewOrRestore>(request);
    return {VIEW_OR_RESTORE_SWITCH, std::to_string(choice.revision), platform::toUtf8(choice.objectPath),
            platform::toUtf8(choice.companionPath)};
}

std::optional<HelperRequest> parseHelperArguments(const std::vector<std::string>& arguments)
{
    if (arguments.size() == 2 && (arguments[0] == INFORMATION_SWITCH || arguments[0] == ERROR_SWITCH)) {
        const auto kind = arguments[0] == ERROR_SWITCH ? HelperBox::Kind::Error : HelperBox::Kind::Information;
        return HelperBox{kind, platform::fromUtf8(arguments[1])};
    }
    // Four arguments are needed and the object path must not be empty, though the companion path
    // may be. A revision of 0 written by helperArguments is refused here, so only positive
    // revisions make the round trip.
    if (arguments.size() == 4 && arguments[0] == VIEW_OR_RESTORE_SWITCH && !arguments[2].empty()) {
        const std::optional<int> revision = positiveNumber(arguments[1]);
        if (!revision)
            return std::nullopt;
        return HelperViewOrRestore{platform::fromUtf8(arguments[2]), platform::fromUtf8(arguments[3]), *revision};
    }
    return std::nullopt;
}

} // namespace pathbadge
