#include "zbcommon/RecordingNoticeText.h"

#include <algorithm>
#include <array>
#include <cwchar>
#include <utility>

namespace {

const std::wstring EVERY_FOLDER = L"the tracked folders";
const std::wstring HEADLINE_START = L"<b>Changes in ";
const std::wstring STOPPED_END = L" are not being recorded.";
const std::wstring AGAIN_END = L" are recorded again.";
const std::wstring UNTRACKED_END = L" are no longer tracked.";
const std::wstring HEADLINE_CLOSE = L"</b>";
const std::wstring LINE_BREAK = L"<br>";

const std::array<std::pair<wchar_t, const wchar_t*>, 4> ENTITIES{
    {{L'&', L"&amp;"}, {L'<', L"&lt;"}, {L'>', L"&gt;"}, {L'"', L"&quot;"}}};

std::wstring escaped(const std::wstring& text)
{
    std::wstring result;
    result.reserve(text.size());
    for (const wchar_t c : text) {
        const auto* entity = std::find_if(ENTITIES.begin(), ENTITIES.end(), [c](const auto& e) { return e.first == c; });
        if (entity != ENTITIES.end())
            result += entity->second;
        else
            result += c;
    }
    return result;
}

std::wstring unescaped(const std::wstring& text)
{
    std::wstring result;
    result.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto* entity = std::find_if(ENTITIES.begin(), ENTITIES.end(),
                                          [&](const auto& e) { return text.compare(at, std::wcslen(e.second), e.second) == 0; });
        if (text[at] == L'&' && entity != ENTITIES.end()) {
            result += entity->first;
            at += std::wcslen(entity->second);
        } else {
            result += text[at++];
        }
    }
    return result;
}

std::wstring folderName(const std::wstring& folder)
{
    return folder.empty() ? EVERY_FOLDER : escaped(folder);
}

std::wstring boldHeadline(const std::wstring& folder, const std::wstring& end)
{
    return HEADLINE_START + folderName(folder) + end + HEADLINE_CLOSE;
}

bool endsWith(const std::wstring& text, const std::wstring& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

std::wstring RecordingNoticeText::stopped(const std::wstring& folder, const std::wstring& problem,
                                          const std::wstring& remedy)
{
    std::wstring text = boldHeadline(folder, STOPPED_END) + LINE_BREAK + escaped(problem);
    if (!remedy.empty())
        text += LINE_BREAK + escaped(remedy);
    return text;
}

std::wstring RecordingNoticeText::recordingAgain(const std::wstring& folder)
{
    return boldHeadline(folder, AGAIN_END) + LINE_BREAK + L"What changed meanwhile is in the history.";
}

std::wstring RecordingNoticeText::noLongerTracked(const std::wstring& folder)
{
    return boldHeadline(folder, UNTRACKED_END);
}

std::optional<RecordingNoticeText> RecordingNoticeText::parse(const std::wstring& richText)
{
    if (richText.compare(0, HEADLINE_START.size(), HEADLINE_START) != 0)
        return std::nullopt;
    const std::size_t close = richText.find(HEADLINE_CLOSE);
    if (close == std::wstring::npos)
        return std::nullopt;
    const std::wstring head = richText.substr(HEADLINE_START.size(), close - HEADLINE_START.size());
    RecordingNoticeText notice;
    notice.stop = endsWith(head, STOPPED_END);
    notice.untracked = endsWith(head, UNTRACKED_END);
    if (!notice.stop && !notice.untracked && !endsWith(head, AGAIN_END))
        return std::nullopt;
    const std::wstring& end = notice.stop ? STOPPED_END : notice.untracked ? UNTRACKED_END : AGAIN_END;
    const std::wstring folder = head.substr(0, head.size() - end.size());
    notice.folder = folder == EVERY_FOLDER ? std::wstring() : unescaped(folder);
    notice.headline = L"Changes in " + unescaped(folder) + end;
    for (std::size_t at = close + HEADLINE_CLOSE.size(); richText.compare(at, LINE_BREAK.size(), LINE_BREAK) == 0;) {
        at += LINE_BREAK.size();
        const std::size_t next = std::min(richText.find(LINE_BREAK, at), richText.size());
        notice.lines.push_back(unescaped(richText.substr(at, next - at)));
        at = next;
    }
    return notice;
}
