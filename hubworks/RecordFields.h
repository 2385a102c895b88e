#pragma once

#include <string>
#include <vector>

namespace hubworks {

// The lines of the small record files in the data folder: tab-separated fields, each escaped
// so that a path, which may hold any byte but "\0", reads back whole.
std::string recordLine(const std::vector<std::string>& fields);
std::vector<std::string> recordFields(const std::string& line);

} // namespace hubworks
