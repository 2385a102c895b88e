// The shared library's own translation unit: everything it exports comes from rigging_actions,
// linked in whole.
#include "rigging/SetupActions.h"
