/*
 * Gives the process one counter, built on the first call; C++ makes that initialization
 * thread-safe.
 */
#include "zbcommon/SerialCounter.h"

SerialCounter& SerialCounter::forEvents()
{
    static SerialCounter counter;
    return counter;
}
