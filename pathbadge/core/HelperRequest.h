#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

class TrackedObjectRecord;

namespace pathbadge {

// What the helper program is asked to show: its command line, built by the extension and read
// by the program. Every text travels as one argument of its own, never through a shell.
struct HelperBox {
    enum class Kind { Information, Error };
    Kind kind = Kind::Information;
    std::wstring text;
};

// The view-or-restore choice for one revision of a tracked object, and the command chosen.
struct HelperViewOrRestore {
    std::wstring objectPath;
    std::wstring companionPath;
    int revision = 0;
};

using HelperRequest = std::variant<HelperBox, HelperViewOrRestore>;

HelperRequest viewOrRestoreRequest(const TrackedObjectRecord& object, int revision);

// The arguments after the program's name, in UTF-8.
std::vector<std::string> helperArguments(const HelperRequest& request);
// The request the arguments after the program's name give; nothing for any other command line.
std::optional<HelperRequest> parseHelperArguments(const std::vector<std::string>& arguments);

// Shows what the extension has to say, in the helper program, without waiting for it.
class HelperLauncher {
public:
    virtual ~HelperLauncher() = default;
    virtual void launch(const HelperRequest& request) = 0;

    void showInformation(const std::wstring& text) { launch(HelperBox{HelperBox::Kind::Information, text}); }
    void showError(const std::wstring& text) { launch(HelperBox{HelperBox::Kind::Error, text}); }
};

// The texts of the boxes.
inline constexpr const wchar_t* PRODUCT_TITLE = L"Chronodex";
inline constexpr const wchar_t* OPERATION_FAILED_TEXT = L"Sorry, but I was unable to complete the operation.";

} // namespace pathbadge
