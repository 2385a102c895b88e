#pragma once

// Registers Signalbox's compiled-in images (":/images/..."). The resources live in a static
// library, so whoever uses them calls this once before the first image is loaded.
void initSignalboxResources();
