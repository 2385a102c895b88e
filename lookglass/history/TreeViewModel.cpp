/*
 * Asks the core server through a delegate made for this one call.
 */
#include "lookglass/history/TreeViewModel.h"

#include "zbcommon/CommunicationException.h"
#include "zbcommon/SystemAdminDelegate.h"

bool TreeViewModel::taggedOnlyDefault()
{
    try {
        SystemAdminDelegate admin;
        return admin.getTaggedOnlyDefault();
    } catch (const CommunicationException&) {
        return false;
    }
}
