#pragma once

#include "pathbadge/core/HelperRequest.h"

// Carries out what the extension asked the helper program for: a box, or the view-or-restore
// choice and the command chosen.
void runHelperRequest(const pathbadge::HelperRequest& request);
