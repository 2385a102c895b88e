/*
 * Keeps the session's properties in a map; a name never set reads as an empty string.
 */
#include "rigging/InstallSession.h"

namespace rigging {

std::wstring InstallSession::property(const std::wstring& name) const
{
    const auto found = properties_.find(name);
    return found == properties_.end() ? std::wstring() : found->second;
}

void InstallSession::setProperty(const std::wstring& name, const std::wstring& value)
{
    properties_[name] = value;
}

} // namespace rigging
