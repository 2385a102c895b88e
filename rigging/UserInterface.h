#pragma once

#include <string>
#include <vector>

namespace rigging {

// The icon a box shows; it says what kind of message the box carries.
enum class BoxIcon { None, Information, Warning, Error };

// The installation's user interface, through which every box of the actions goes: a terminal
// in the setup command, a script in the tests. Boxes have no owner window.
class UserInterface {
public:
    virtual ~UserInterface() = default;

    // A message the user acknowledges (an OK box).
    virtual void showBox(const std::wstring& title, const std::wstring& text, BoxIcon icon) = 0;

    // A question with several answers; returns the index of the chosen one. `defaultChoice` is
    // taken when the user just confirms.
    virtual std::size_t choose(const std::wstring& title, const std::wstring& text,
                               const std::vector<std::wstring>& choices, std::size_t defaultChoice) = 0;
};

} // namespace rigging
