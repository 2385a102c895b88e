#pragma once

#include <string>

// Tests and creates files and folders.
class FileUtil {
public:
    // Whether anything (file, folder, link) exists at `path`; one trailing "/" is ignored.
    static bool fileExists(const std::wstring& path);
    // Creates the folder with every missing parent; true only when it was created now.
    static bool createDirectory(const std::wstring& path);
};
