/*
 * Runs one repository-browser query picked by callCode, filling revisions or tags and setting
 * answer from it; any other code leaves both untouched.
 */
#include "lookglass/calls/RepositoryBrowserCallerThread.h"

#include "zbcommon/RepositoryBrowserDelegate.h"

void RepositoryBrowserCallerThread::call()
{
    RepositoryBrowserDelegate browser;
    if (callCode == ALL_DIRECTORY_REVISIONS)
        answer = browser.getAllDirectoryRevisions(object, revisions);
    else if (callCode == ALL_DIRECTORY_TAGS)
        answer = browser.getAllDirectoryTags(object, tags);
}
