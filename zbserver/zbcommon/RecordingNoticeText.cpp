/*
 * Builds and reads back the rich text of recording notices. Each builder puts the escaped folder
 * inside a fixed headline form wrapped in bold tags, then adds escaped body lines after line
 * breaks. parse reverses this: it matches the bold text against the same table of forms, unescapes
 * the folder and splits the rest at each line break. Builders and parse share the Headline table
 * and the tag constants, so any change must keep both sides in step.
 */
#include "zbcommon/RecordingNoticeText.h"

#include <algorithm>
#include <array>
#include <cwchar>
#include <utility>

namespace {

const std::wstring EVERY_FOLDER = L"the tracked folders";
const std::wstring HEADLINE_OPEN = L"<b>";
const std::wstring HEADLINE_CLOSE = L"</b>";
const std::wstring LINE_BREAK = L"<br>";

// The forms a headline takes: the folder stands between its start and its end.
struct Headline {
    const wchar_t* start;
    const wchar_t* end;
    // stop and untracked are copied as they are into the notice that parse returns.
    bool stop;
    bool untracked;
};
const Headline STOPPED{L"Changes in ", L" are not being recorded.", true, false};
const Headline AGAIN{L"Changes in ", L" are recorded again.", false, false};
const Headline UNTRACKED{L"Changes in ", L" are no longer tracked.", false, true};
// The folder is recorded, but what changes there from elsewhere reaches the history only later.
const Headline RECORDED_LATE{L"Some changes in ", L" are recorded late.", true, false};
// Recording goes on without the data folder: what stops is Chronodex's keeping of its own files.
const Headline DATA_FOLDER_UNWRITABLE{L"Chronodex cannot write to its data folder ", L".", true, false};
const Headline DATA_FOLDER_WRITABLE{L"Chronodex can write to its data folder ", L" again.", false, false};
// formOf tries the forms in this order, and the first that matches wins.
const std::array<const Headline*, 6> HEADLINES{&STOPPED, &AGAIN, &UNTRACKED, &RECORDED_LATE,
                                               &DATA_FOLDER_UNWRITABLE, &DATA_FOLDER_WRITABLE};

const std::array<std::pair<wchar_t, const wchar_t*>, 4> ENTITIES{
    {{L'&', L"&amp;"}, {L'<', L"&lt;"}, {L'>', L"&gt;"}, {L'"', L"&quot;"}}};

std::wstring escaped(const std::wstring& text)
{
    std::wstring result;
    result.reserve(text.size());
    for (const wchar_t c : text) {
        // Each character is looked at once, so the "&" of an emitted entity is never escaped
        // again: "a<b" gives "a&lt;b".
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
        // A match counts only where the text has "&" at that spot. Any other "&" passes through,
        // and "&amp;lt;" gives "&lt;", not "<".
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
    // An empty folder reads as "the tracked folders"; parse turns that exact text back into an
    // empty folder.
    return folder.empty() ? EVERY_FOLDER : escaped(folder);
}

std::wstring boldHeadline(const Headline& form, const std::wstring& folder)
{
    return HEADLINE_OPEN + form.start + folderName(folder) + form.end + HEADLINE_CLOSE;
}

std::wstring withLines(std::wstring headline, const std::wstring& problem, const std::wstring& remedy)
{
    // The problem line is always added, even when empty, so parse then returns an empty first
    // line.
    std::wstring text = std::move(headline) + LINE_BREAK + escaped(problem);
    if (!remedy.empty())
        text += LINE_BREAK + escaped(remedy);
    return text;
}

bool endsWith(const std::wstring& text, const std::wstring& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool startsWith(const std::wstring& text, const std::wstring& start)
{
    return text.compare(0, start.size(), start) == 0;
}

// The form of `head` (the headline between its bold tags) and the folder it names, escaped.
std::optional<std::pair<const Headline*, std::wstring>> formOf(const std::wstring& head)
{
    for (const Headline* form : HEADLINES) {
        const std::wstring start = form->start;
        const std::wstring end = form->end;
        // The strict ">" requires a folder of at least one character. For example, "Changes in /a
        // are recorded again." less its 11-character start and 20-character end leaves "/a".
        if (head.size() > start.size() + end.size() && startsWith(head, start) && endsWith(head, end))
            return std::make_pair(form, head.substr(start.size(), head.size() - start.size() - end.size()));
    }
    return std::nullopt;
}

} // namespace

std::wstring RecordingNoticeText::stopped(const std::wstring& folder, const std::wstring& problem,
                                          const std::wstring& remedy)
{
    return withLines(boldHeadline(STOPPED, folder), problem, remedy);
}

std::wstring RecordingNoticeText::recordingAgain(const std::wstring& folder)
{
    // The fixed second line holds no characters that need escaping.
    return boldHeadline(AGAIN, folder) + LINE_BREAK + L"What changed meanwhile is in the history.";
}

std::wstring RecordingNoticeText::noLongerTracked(const std::wstring& folder)
{
    return boldHeadline(UNTRACKED, folder);
}

std::wstring RecordingNoticeText::recordedLate(const std::wstring& folder, const std::wstring& problem,
                                               const std::wstring& remedy)
{
    return withLines(boldHeadline(RECORDED_LATE, folder), problem, remedy);
}

std::wstring RecordingNoticeText::dataFolderUnwritable(const std::wstring& folder, const std::wstring& problem,
                                                       const std::wstring& remedy)
{
    return withLines(boldHeadline(DATA_FOLDER_UNWRITABLE, folder), problem, remedy);
}

std::wstring RecordingNoticeText::dataFolderWritableAgain(const std::wstring& folder)
{
    return boldHeadline(DATA_FOLDER_WRITABLE, folder) + LINE_BREAK
           + L"Its log, the tracked folders' options and restores are kept there again.";
}

std::optional<RecordingNoticeText> RecordingNoticeText::parse(const std::wstring& richText)
{
    if (!startsWith(richText, HEADLINE_OPEN))
        return std::nullopt;
    // The first "</b>" ends the headline. Folder names are escaped, so a folder cannot supply a
    // false closing tag.
    const std::size_t close = richText.find(HEADLINE_CLOSE);
    if (close == std::wstring::npos)
        return std::nullopt;
    const auto form = formOf(richText.substr(HEADLINE_OPEN.size(), close - HEADLINE_OPEN.size()));
    if (!form)
        return std::nullopt;
    const auto& [headline, folder] = *form;
    RecordingNoticeText notice;
    notice.stop = headline->stop;
    notice.untracked = headline->untracked;
    notice.folder = folder == EVERY_FOLDER ? std::wstring() : unescaped(folder);
    // The headline is rebuilt with the unescaped folder text, so the all-folders case reads
    // "Changes in the tracked folders …".
    notice.headline = headline->start + unescaped(folder) + headline->end;
    // The loop goes on only while "<br>" follows directly. Each line runs to the next "<br>" or to
    // the end, and anything after the bold tag that does not begin with "<br>" is ignored.
    for (std::size_t at = close + HEADLINE_CLOSE.size(); richText.compare(at, LINE_BREAK.size(), LINE_BREAK) == 0;) {
        at += LINE_BREAK.size();
        const std::size_t next = std::min(richText.find(LINE_BREAK, at), richText.size());
        notice.lines.push_back(unescaped(richText.substr(at, next - at)));
        at = next;
    }
    return notice;
}
