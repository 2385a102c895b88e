#pragma once

#include <string>

class FileLocation;

// Tests and creates files and folders.
class FileUtil {
public:
    // Whether anything (file, folder, link) exists at `path`; one trailing "/" is ignored.
    static bool fileExists(const std::wstring& path);
    // Creates the folder with every missing parent; true only when it was created now.
    static bool createDirectory(const std::wstring& path);

    // The version embedded in the program file at `path` (major, minor, build); all three are
    // -1 and the answer false when the file carries none.
    static bool getFileVersion(int& major, int& minor, int& build, const std::wstring& path);
    static bool getFileVersion(int& major, int& minor, int& build, const FileLocation& path);
    // The same for the main window program beside the running one.
    static bool getGuiVersion(int& major, int& minor, int& build);
};
