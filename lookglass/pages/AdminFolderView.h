#pragma once

#include "lookglass/calls/GUITrackingJobManagerDelegate.h"
#include "lookglass/pages/RepeatedRefresh.h"
#include "lookglass/pages/WidgetPane.h"

#include "zbcommon/TrackingJob.h"

#include <QIcon>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class StartTrackingDialog;

namespace Ui {
class AdminFolderViewClass;
}

// The tracked folders page: every tracking job with its state, and the commands that start,
// stop, restore, pause, resume, browse and configure them. A row finds its job through its
// hidden index column, and the selection follows the job (by id) across refreshes, since jobs
// change outside this window too.
class AdminFolderView : public QWidget, public WidgetPane {
    Q_OBJECT
public:
    explicit AdminFolderView(QWidget* parent = nullptr);
    ~AdminFolderView() override;

    void refresh() override;
    // Shows these jobs as the list, keeping the selected job selected where it still is.
    void showJobs(std::vector<TrackingJob> newJobs);
    // The jobs as the core server has them now: shown only when a row would read otherwise (a
    // job added or removed elsewhere, paused or resumed, its recording stopped or back, a checkout
    // in it left out or no longer, its folder gone or back), so that a page in sight follows
    // without redrawing what is the same.
    void followJobs(std::vector<TrackingJob> current);

public slots:
    void openTrackedFolder();
    void addTrackingFolder();
    void configTrackingFolder();
    void removeTrackingFolder();
    void pauseTracking();
    void resumeTracking();
    void restoreTrackingFolder();
    void setActionUiControls();
    void propagateSelectedObject();

private:
    // What the Tracking column says of a job.
    enum class RowState { MISSING, PAUSED, NOT_RECORDED, CHECKOUT_LEFT_OUT, ACTIVE };
    static RowState rowStateOf(const TrackingJob& job);

    void reloadJobs();
    // The job of the first selected row; with `reRead`, read anew from the core server (may throw).
    std::optional<TrackingJob> selectedJob(bool reRead = false);
    void addRow(int index, const TrackingJob& job);
    bool rowsShow(const std::vector<TrackingJob>& current) const;
    void selectJob(int jobId);
    bool confirmRemoval(const TrackingJob& job);
    // Starts tracking the dialog's folder; whether it did.
    bool startTracking(StartTrackingDialog& dialog);
    QWidget* dialogParent();

    std::unique_ptr<Ui::AdminFolderViewClass> form;
    std::vector<TrackingJob> jobs;
    std::vector<RowState> shownStates; // the Tracking column of each job of `jobs`, as shown
    GUITrackingJobManagerDelegate delegate;
    QIcon pausedIcon;
    QIcon activeIcon;
    QIcon missingIcon;
    RepeatedRefresh refreshes;
};
