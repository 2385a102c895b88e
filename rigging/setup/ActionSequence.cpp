/*
 * Runs a list of scheduled setup actions through one InstallSession and reports each step. Before
 * each action it sets the session's custom action data, clears the box flag of a wrapper around
 * the user interface, and notes the logger's ERROR line counts. After a failure it compares those
 * counts and the flag to say where the reason went. Depending on OnFailure, the loop stops at the
 * first failure or goes on.
 */
#include "rigging/setup/ActionSequence.h"

#include "rigging/ActionFrame.h"
#include "rigging/InstallSession.h"

#include "zbcommon/Logger.h"
#include "zbcommon/StringUtil.h"

namespace rigging::setup {
namespace {

// Passes everything on, noting whether a box was shown.
class BoxNotingUserInterface final : public UserInterface {
public:
    explicit BoxNotingUserInterface(UserInterface& inner) : inner_(inner) {}

    void showBox(const std::wstring& title, const std::wstring& text, BoxIcon icon) override
    {
        // Set before passing the box on, and only for boxes: a choice does not count as a reason.
        boxShown_ = true;
        inner_.showBox(title, text, icon);
    }
    std::size_t choose(const std::wstring& title, const std::wstring& text, const std::vector<std::wstring>& choices,
                       std::size_t defaultChoice) override
    {
        return inner_.choose(title, text, choices, defaultChoice);
    }

    bool boxShown() const { return boxShown_; }
    void forget() { boxShown_ = false; }

private:
    UserInterface& inner_;
    bool boxShown_ = false;
};

struct ErrorLineCounts {
    std::uint64_t shown;
    std::uint64_t stored;

    static ErrorLineCounts now()
    {
        const Logger* logger = Logger::getInstance();
        return {logger->errorLinesShown(), logger->errorLinesStored()};
    }
};

// Where the reason of a failed action is, naming only what was written while it ran.
std::string whereTheReasonIs(const ErrorLineCounts& before, bool boxShown)
{
    const ErrorLineCounts after = ErrorLineCounts::now();
    // The stored count is checked first. With 3 stored and 3 shown before and 4 and 4 after, the
    // message names the log file; with 3 stored but 4 shown after, the lines reached only the
    // screen.
    if (after.stored > before.stored)
        return "its ERROR lines are above and in "
               + StringUtil::convertToUTF8(Logger::getInstance()->getLogFilePath());
    if (after.shown > before.shown)
        return "its ERROR lines are above; the log file could not be written";
    if (boxShown)
        return "its message is above";
    return "it gave no reason";
}

} // namespace

bool runActions(UserInterface& userInterface, const std::vector<ScheduledAction>& actions, SetupReport& report,
                OnFailure onFailure)
{
    BoxNotingUserInterface noting(userInterface);
    // The session talks to the wrapper, so every box of every action sets the flag.
    InstallSession session(noting);
    bool allSucceeded = true;
    for (const ScheduledAction& scheduled : actions) {
        // Each action sees only its own data, which replaces the previous action's.
        session.setProperty(CUSTOM_ACTION_DATA, scheduled.customActionData);
        noting.forget();
        const ErrorLineCounts before = ErrorLineCounts::now();
        // Any result other than ACTION_SUCCEEDED counts as a failure.
        if (scheduled.action(&session) == ACTION_SUCCEEDED) {
            report.step(scheduled.step, "done");
            continue;
        }
        report.failed(scheduled.step, "the action failed (" + whereTheReasonIs(before, noting.boxShown()) + ")");
        allSucceeded = false;
        if (onFailure == OnFailure::Stop)
            break;
    }
    return allSucceeded;
}

} // namespace rigging::setup
