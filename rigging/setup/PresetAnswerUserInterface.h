#pragma once

#include "rigging/UserInterface.h"

#include <string>

namespace rigging::setup {

// Answers the one question titled `title` with `answer` instead of asking; everything else goes
// to the user interface it wraps. The setup command's "--keep-data" and "--delete-data" are this.
class PresetAnswerUserInterface final : public UserInterface {
public:
    PresetAnswerUserInterface(UserInterface& inner, std::wstring title, std::size_t answer)
        : inner_(inner)
        , title_(std::move(title))
        , answer_(answer)
    {
    }

    void showBox(const std::wstring& title, const std::wstring& text, BoxIcon icon) override
    {
        inner_.showBox(title, text, icon);
    }

    std::size_t choose(const std::wstring& title, const std::wstring& text, const std::vector<std::wstring>& choices,
                       std::size_t defaultChoice) override
    {
        if (title == title_ && answer_ < choices.size())
            return answer_;
        return inner_.choose(title, text, choices, defaultChoice);
    }

private:
    UserInterface& inner_;
    std::wstring title_;
    std::size_t answer_;
};

} // namespace rigging::setup
