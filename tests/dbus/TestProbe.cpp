// Compiles the generated probe bindings once for the test server and the tests.
#include "testprobe/TestProbeAdaptor.h"
#include "testprobe/TestProbeProxy.h"
