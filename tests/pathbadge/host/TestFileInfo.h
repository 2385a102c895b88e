#pragma once

#include <nautilus-extension.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace chxtest {

// A file as the file manager hands it to extensions: a GObject implementing NautilusFileInfo for
// one local path, which records the emblems added to it and how often its extension info was
// invalidated.
NautilusFileInfo* newTestFileInfo(const std::filesystem::path& path);

std::vector<std::string> emblemsOf(NautilusFileInfo* file);
int invalidationsOf(NautilusFileInfo* file);
void clearEmblems(NautilusFileInfo* file);
// Called when an extension invalidates the file's info (the file manager then asks again).
void setInvalidationHandler(NautilusFileInfo* file, std::function<void()> handler);

} // namespace chxtest
