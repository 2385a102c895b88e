#include "platform/svn/AprPool.h"
#include "platform/svn/SvnLibrary.h"

#include <svn_io.h>
#include <gtest/gtest.h>

namespace {

// The library picks its temporary folder once per process. Tests give each case a TMPDIR
// of its own that is removed afterwards, so the choice is made here, before any test runs,
// from the process's own environment.
class SvnTemporaryFolder : public ::testing::Environment {
public:
    void SetUp() override
    {
        platform::initialiseSvnLibrary();
        static platform::AprPool pool;
        const char* folder = nullptr;
        svn_error_clear(svn_io_temp_dir(&folder, pool));
    }
};

const ::testing::Environment* const registered =
    ::testing::AddGlobalTestEnvironment(new SvnTemporaryFolder);

} // namespace
