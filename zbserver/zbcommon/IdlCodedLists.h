#pragma once

#include "zbcommon/FilterList.h"
#include "zbcommon/RevisionEntry.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

class FileLocation;

// The three texts that squeeze a list into one interface string. Items are separated by "<>"
// (directory-tag groups by "<<>>") and nothing is escaped, so a text that holds "<>" cannot be
// carried: the encoders refuse it (std::invalid_argument) instead of corrupting every later item.
// The decoders accept any text: malformed input yields what their stepping makes of it and
// never reads outside the text.

// revision -> (location -> (revision, tag text)), as getAllDirectoryTags delivers it.
typedef std::map<int, std::map<FileLocation, std::pair<int, std::wstring>>> DirectoryTagMap;

// Whether `text` can travel inside a coded list (it holds no "<>").
bool isCodableText(const std::wstring& text);

// Length bounds the encoders reserve before they build their text.
std::size_t codedFilterListLength(const FilterCriteriaList& rules);
std::size_t codedEntryListLength(const std::vector<RevisionEntry>& entries);

// "kind<>pattern<>I|E" per rule, joined by "<>"; through toIdlString(text, owned).
wchar_t* encodeFilterList(const FilterCriteriaList& rules, bool owned);
// "path<>repositoryPath<>[copyFromPath<>copyFromRevision<>]action" per entry, joined by "<>";
// through toIdlString(text, owned).
wchar_t* encodeRevisionEntries(const std::vector<RevisionEntry>& entries, bool owned);
// "revision<>path<>tag[<>path<>tag...]" per revision, joined by "<<>>" (the core server's side).
std::wstring encodeDirectoryTags(const DirectoryTagMap& tags);

// Each takes its text through fromIdlString(text, owned) first.
FilterCriteriaList decodeFilterList(wchar_t* text, bool owned);
std::vector<RevisionEntry> decodeRevisionEntries(wchar_t* text, bool owned);
void decodeDirectoryTags(wchar_t* text, bool owned, DirectoryTagMap& result);
