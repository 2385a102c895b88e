#pragma once

#include "pathbadge/core/HelperRequest.h"

// The extension's message boxes, titled "Chronodex", with one OK button.
void showHelperBox(const pathbadge::HelperBox& box);
