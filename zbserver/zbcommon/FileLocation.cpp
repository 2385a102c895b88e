#include "zbcommon/FileLocation.h"

#include "platform/base/TextEncoding.h"

#include <algorithm>
#include <string_view>
#include <sys/stat.h>

namespace {

const std::wstring urlPrefix = L"file:///";
// What the URL form puts before the path, which itself begins with "/".
const std::wstring urlScheme = L"file://";

std::wstring withoutTrailingSlashes(std::wstring path)
{
    // Stops at one character, so "/" and "///" both end as the root "/".
    while (path.size() > 1 && path.back() == L'/')
        path.pop_back();
    return path;
}

} // namespace

FileLocation::FileLocation(const std::wstring& text)
{
    setLocation(text);
}

FileLocation::FileLocation(const wchar_t* text)
{
    setLocation(text ? std::wstring(text) : std::wstring());
}

FileLocation::FileLocation(const FileLocation& other)
    : url_(other.url_), path_(other.path_), attributes_(other.attributes_)
{
}

FileLocation& FileLocation::operator=(const FileLocation& other)
{
    if (this != &other) {
        url_ = other.url_;
        path_ = other.path_;
        dropCaches();
    }
    return *this;
}

void FileLocation::clear()
{
    url_ = false;
    path_.clear();
    dropCaches();
}

bool FileLocation::isEmpty() const
{
    return path_.empty();
}

void FileLocation::setLocation(const std::wstring& text)
{
    clear();
    if (text.compare(0, urlPrefix.size(), urlPrefix) == 0) {
        url_ = true;
        path_ = withoutTrailingSlashes(text.substr(urlScheme.size()));
    } else {
        path_ = withoutTrailingSlashes(text);
    }
}

void FileLocation::setFromUTF8(const char* text)
{
    if (text)
        setLocation(platform::fromUtf8(text));
}

std::wstring FileLocation::toString() const
{
    return url_ ? urlScheme + path_ : path_;
}

const std::string& FileLocation::toUTF8() const
{
    utf8_ = isEmpty() ? std::string() : platform::toUtf8(toString());
    return utf8_;
}

bool FileLocation::isDirectory() const
{
    // A negative attributes_ means the mode has not been read yet. An empty path is never stat'ed,
    // so it is never a directory.
    if (attributes_ < 0 && !path_.empty()) {
        struct stat status {};
        // A failed read stores nothing, so the next call tries again.
        if (::stat(platform::toUtf8(path_).c_str(), &status) == 0)
            attributes_ = status.st_mode;
    }
    return attributes_ >= 0 && S_ISDIR(static_cast<mode_t>(attributes_));
}

bool FileLocation::isFile() const
{
    return !isDirectory();
}

bool FileLocation::operator==(const FileLocation& other) const
{
    return path_ == other.path_;
}

bool FileLocation::operator==(const std::wstring& other) const
{
    return *this == FileLocation(other);
}

bool FileLocation::operator<(const FileLocation& other) const
{
    return path_ < other.path_;
}

bool FileLocation::isNormalPath() const
{
    if (path_.empty() || path_.front() != L'/')
        return false;
    if (path_ == L"/")
        return true;
    // Visits every part between slashes up to the end of the path, so "/a//b" fails on its empty
    // part and "/a/./b" fails on ".".
    for (std::size_t start = 1; start <= path_.size();) {
        const std::size_t end = std::min(path_.find(L'/', start), path_.size());
        const std::wstring_view part(path_.data() + start, end - start);
        if (part.empty() || part == L"." || part == L"..")
            return false;
        start = end + 1;
    }
    return true;
}

bool FileLocation::isParentOf(const FileLocation& other) const
{
    if (isEmpty() || other.isEmpty())
        return false;
    std::wstring folder = path_;
    // The added slash keeps "/doc" from counting as the parent of "/docs", and the size test
    // excludes the folder itself. The root "/" already ends in a slash.
    if (folder.back() != L'/')
        folder += L'/';
    return folder.size() < other.path_.size() && other.path_.compare(0, folder.size(), folder) == 0;
}

FileLocation FileLocation::getParent() const
{
    FileLocation parent;
    const auto slash = path_.rfind(L'/');
    if (path_ == L"/" || slash == std::wstring::npos)
        return parent;
    parent.url_ = url_;
    // A slash at index 0 means the parent is the root: "/docs" gives "/", while "/a/b" gives "/a".
    parent.path_ = slash == 0 ? std::wstring(L"/") : withoutTrailingSlashes(path_.substr(0, slash));
    return parent;
}

FileLocation FileLocation::getDirectory() const
{
    return isDirectory() ? *this : getParent();
}

std::wstring FileLocation::getFileName() const
{
    const auto slash = path_.rfind(L'/');
    return slash == std::wstring::npos ? path_ : path_.substr(slash + 1);
}

FileLocation FileLocation::append(const std::wstring& text)
{
    // Goes through setLocation on the string form, so the URL prefix is parsed again and trailing
    // slashes are trimmed again.
    setLocation(toString() + text);
    return *this;
}

void FileLocation::dropCaches()
{
    utf8_.clear();
    attributes_ = -1;
}
