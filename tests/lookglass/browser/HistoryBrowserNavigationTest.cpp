#include "BrowserOnTheCoreServer.h"
