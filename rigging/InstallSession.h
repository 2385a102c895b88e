#pragma once

#include "rigging/UserInterface.h"

#include <map>
#include <string>

namespace rigging {

// What the installer hands each action in place of its handle: the installation's properties
// ("CustomActionData", "ARPINSTALLLOCATION", ...) and its user interface.
class InstallSession {
public:
    explicit InstallSession(UserInterface& userInterface) : userInterface_(userInterface) {}

    // The property's value; empty when it is not set, as the installer answers.
    std::wstring property(const std::wstring& name) const;
    void setProperty(const std::wstring& name, const std::wstring& value);

    UserInterface& userInterface() const { return userInterface_; }

private:
    UserInterface& userInterface_;
    std::map<std::wstring, std::wstring> properties_;
};

} // namespace rigging
