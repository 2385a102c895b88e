/*
 * Writes and deletes the removal mark at the path the configuration reports, turned to UTF-8; both
 * throw when no path is known.
 */
#include "rigging/RemovalMark.h"

#include "platform/base/AtomicFile.h"
#include "zbcommon/PathUtil.h"
#include "zbcommon/StringUtil.h"

#include <stdexcept>

namespace rigging {

namespace {

std::filesystem::path markPath()
{
    const std::wstring mark = PathUtil::getRemovalMarkPath();
    if (mark.empty())
        throw std::runtime_error("no configuration path is known, so there is no place for the removal's mark");
    return StringUtil::convertToUTF8(mark);
}

} // namespace

std::filesystem::path leaveRemovalMark()
{
    const std::filesystem::path mark = markPath();
    std::filesystem::create_directories(mark.parent_path());
    platform::replaceFileAtomically(mark, "Chronodex was removed for this user; `chronodex-setup install` sets it up "
                                          "again and removes this file.\n");
    return mark;
}

bool takeAwayRemovalMark()
{
    // Answers false when no mark was there; other failures throw, since the overload without an
    // error code is used.
    return std::filesystem::remove(markPath());
}

} // namespace rigging
