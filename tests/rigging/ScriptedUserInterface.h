#pragma once

#include "rigging/UserInterface.h"

#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

namespace chxtest {

// The installation's user interface in a test: records every box and answers questions from a
// script, in order. A question without a scripted answer fails the test's expectations by
// throwing (an action must not ask what the test did not plan).
class ScriptedUserInterface final : public rigging::UserInterface {
public:
    struct Box {
        std::wstring title;
        std::wstring text;
        rigging::BoxIcon icon;
        std::vector<std::wstring> choices; // empty for a plain box
        std::size_t answer = 0;
    };

    // The answer to the next question: the index of a choice, or the default.
    void answerNext(std::size_t choice) { answers_.push_back(static_cast<long>(choice)); }
    void answerNextWithDefault() { answers_.push_back(-1); }

    void showBox(const std::wstring& title, const std::wstring& text, rigging::BoxIcon icon) override
    {
        boxes_.push_back({title, text, icon, {}, 0});
    }

    std::size_t choose(const std::wstring& title, const std::wstring& text, const std::vector<std::wstring>& choices,
                       std::size_t defaultChoice) override
    {
        if (answers_.empty())
            throw std::logic_error("an unplanned question was asked");
        const long scripted = answers_.front();
        answers_.pop_front();
        const std::size_t answer = scripted < 0 ? defaultChoice : static_cast<std::size_t>(scripted);
        boxes_.push_back({title, text, rigging::BoxIcon::None, choices, answer});
        return answer;
    }

    const std::vector<Box>& boxes() const { return boxes_; }
    std::vector<std::wstring> texts() const
    {
        std::vector<std::wstring> result;
        for (const Box& box : boxes_)
            result.push_back(box.text);
        return result;
    }
    void clear() { boxes_.clear(); }

private:
    std::vector<Box> boxes_;
    std::deque<long> answers_;
};

} // namespace chxtest
