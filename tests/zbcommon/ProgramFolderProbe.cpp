// Prints what the program learns about itself: its folder, its sibling programs and its version.
#include "zbcommon/FileUtil.h"
#include "zbcommon/PathUtil.h"

#include <cstdio>

int main()
{
    int major = 0;
    int minor = 0;
    int build = 0;
    const bool found = FileUtil::getFileVersion(major, minor, build, PathUtil::getProgramDirectory().toString()
                                                                         + L"/program_folder_probe");
    std::printf("%s\n%s\n%s\n%d %d.%d.%d\n", PathUtil::getProgramDirectory().toUTF8().c_str(),
                PathUtil::getTrayProgramPath().toUTF8().c_str(), PathUtil::getUserGuidePath().toUTF8().c_str(),
                found ? 1 : 0, major, minor, build);
    return 0;
}
