/*
 * Turns a file the file manager shows into a wide local path, stopping with nothing at the first
 * step that fails.
 */
#include "pathbadge/module/LocalPath.h"

#include "pathbadge/module/GLibHandles.h"

#include "platform/base/TextEncoding.h"

namespace pathbadge {

std::optional<std::wstring> localPathOf(NautilusFileInfo* file)
{
    if (nautilus_file_info_is_gone(file))
        return std::nullopt;
    // Adopted: the handle drops the location's reference on every return.
    const GObjectRef<GFile> location = GObjectRef<GFile>::adopt(nautilus_file_info_get_location(file));
    if (!location)
        return std::nullopt;
    const GCharPtr path(g_file_get_path(location.get()));
    if (path.get() == nullptr || !g_utf8_validate(path.get(), -1, nullptr))
        return std::nullopt;
    return platform::fromUtf8(path.get());
}

} // namespace pathbadge
