#pragma once

#include <string>

// A tag the user gave a revision.
struct RevisionTag {
    RevisionTag() = default;
    RevisionTag(int revision_, const std::wstring& name_) : revision(revision_), name(name_) {}

    int revision = 0;
    std::wstring name;
};
