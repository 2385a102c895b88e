/*
 * Prints each step as one line and flushes it at once; a failure goes to standard error only and
 * sets the flag that anyFailed reads.
 */
#include "rigging/setup/SetupReport.h"

namespace rigging::setup {

void SetupReport::step(const std::string& step, const std::string& outcome)
{
    std::fprintf(output_, "chronodex-setup: %s: %s\n", step.c_str(), outcome.c_str());
    std::fflush(output_);
}

void SetupReport::failed(const std::string& step, const std::string& reason)
{
    anyFailed_ = true;
    std::fprintf(stderr, "chronodex-setup: %s: failed: %s\n", step.c_str(), reason.c_str());
    std::fflush(stderr);
}

} // namespace rigging::setup
