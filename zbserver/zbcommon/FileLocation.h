#pragma once

#include <cstdint>
#include <string>

// A path value: a local path ("/docs/a.txt") or a "file:///" URL ("file:///docs/a.txt"). The
// URL flag only decides how the location is written back; the path itself, its local form, is
// what locations compare by, case-sensitively. Trailing "/" are removed, except that the root
// "/" stays "/"; the root has no parent.
//
// Read-only operations fill caches (UTF-8 text, file attributes), so a location is not shared
// between threads.
class FileLocation {
public:
    FileLocation() = default;
    explicit FileLocation(const std::wstring& text);
    explicit FileLocation(const wchar_t* text);
    // Copies keep the file attributes already read; assignment drops them.
    FileLocation(const FileLocation& other);
    FileLocation& operator=(const FileLocation& other);

    void clear();
    bool isEmpty() const;

    void setLocation(const std::wstring& text);
    // A null pointer leaves the location unchanged.
    void setFromUTF8(const char* text);

    // "file://" followed by the path for a URL location, else the path.
    std::wstring toString() const;
    // The same in UTF-8, owned by the location until it changes or toUTF8 is called again.
    const std::string& toUTF8() const;
    // The path without any URL prefix.
    const std::wstring& getLocalPath() const { return path_; }
    bool isUrl() const { return url_; }

    // Whether a folder is there (following symbolic links); read once per value.
    bool isDirectory() const;
    // The negation of isDirectory, so also true for a path that does not exist.
    bool isFile() const;

    // Equal when the paths are equal; the URL flag is not compared.
    bool operator==(const FileLocation& other) const;
    bool operator==(const std::wstring& other) const;
    // A strict weak ordering by path, for ordered containers; consistent with operator==.
    bool operator<(const FileLocation& other) const;

    // Whether the local path is absolute and names each folder once: no empty, "." or ".."
    // part. Another spelling of a folder would be taken for a different one.
    bool isNormalPath() const;
    // Whether `other` lies below this folder (not equal to it).
    bool isParentOf(const FileLocation& other) const;
    // The folder that holds this location, with the same URL flag; empty for the root "/"
    // and for a name without any "/".
    FileLocation getParent() const;
    // A copy when this is a directory, else the parent.
    FileLocation getDirectory() const;
    // The text after the last "/" (the whole path when it holds none).
    std::wstring getFileName() const;
    // Appends `text` directly (no separator is inserted) and returns the new value.
    FileLocation append(const std::wstring& text);

private:
    void dropCaches();

    bool url_ = false;
    std::wstring path_;
    mutable std::string utf8_;
    // st_mode of the path, -1 while not read.
    mutable std::int64_t attributes_ = -1;
};
