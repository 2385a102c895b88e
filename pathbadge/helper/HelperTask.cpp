/*
 * Carries out one helper request. A box request just shows the box; otherwise the request is a
 * view-or-restore choice, whose dialog decides whether the revision is viewed, restored or left
 * alone.
 */
#include "HelperTask.h"

#include "HelperBoxes.h"
#include "RevisionCommand.h"
#include "ViewRestoreDialog.h"

#include "zbcommon/TrackedObjectRecord.h"

void runHelperRequest(const pathbadge::HelperRequest& request)
{
    if (const auto* box = std::get_if<pathbadge::HelperBox>(&request)) {
        showHelperBox(*box);
        return;
    }
    const auto& choice = std::get<pathbadge::HelperViewOrRestore>(request);
    ViewRestoreDialog dialog;
    dialog.showModal();
    RevisionCommand command(TrackedObjectRecord(choice.objectPath, choice.companionPath), choice.revision);
    // Any other dialog result, such as a cancel, does nothing.
    if (dialog.choice() == ViewRestoreDialog::View)
        command.view();
    else if (dialog.choice() == ViewRestoreDialog::Restore)
        command.restore();
}
