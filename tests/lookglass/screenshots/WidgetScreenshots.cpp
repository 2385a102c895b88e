// Renders Lookglass's widgets and dialogs into PNG files for review (scripts/screenshots runs it
// offscreen). Nothing is checked here: fonts and styles differ between machines.
#include "lookglass/dialogs/DefaultTrackingOptionsDialog.h"
#include "lookglass/dialogs/TagDialogWidget.h"
#include "lookglass/dialogs/MoveRepositoryDialog.h"
#include "lookglass/dialogs/StartTrackingDialog.h"
#include "lookglass/dialogs/TrackingOptionsDialog.h"
#include "lookglass/mainwindow/ZBMainWindow.h"
#include "lookglass/options/TrackingOptionsWidget.h"
#include "lookglass/pages/AdminFolderView.h"
#include "lookglass/pages/ConfigWidget.h"
#include "lookglass/pages/InfoView.h"
#include "lookglass/widgets/DeferredExportMimeData.h"
#include "lookglass/widgets/DragExportOwner.h"
#include "lookglass/widgets/QDateComboBox.h"
#include "lookglass/widgets/QDragableTreeView.h"
#include "lookglass/widgets/QInfoFader.h"
#include "lookglass/widgets/QVersionSlider.h"

#include "WidgetShooter.h"

#include <QAction>
#include <QApplication>
#include <QStackedWidget>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QStandardItemModel>
#include <QTextStream>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <boost/make_shared.hpp>

#include <cstdio>

namespace {

// A drag owner that never starts a drag: createDragMimeData returns null and the other two do
// nothing. This lets the tree view be built and shot with no export behind it.
class NoExport : public DragExportOwner {
public:
    std::unique_ptr<DeferredExportMimeData> createDragMimeData() override { return nullptr; }
    void continueDrag(int) override {}
    void completeDrop(Qt::DropAction) override {}
};

// One rule of each form: a name pattern that is included, a folder alone that is excluded, the
// root folder with "*", and an excluded name pattern, all tracked recursively. The options editor
// therefore shows each kind of row.
TrackingOptions sampleOptions()
{
    TrackingOptions options;
    const struct {
        const wchar_t* folder;
        const wchar_t* name;
        bool include;
    } rules[] = {{L"", L"*.odt", true}, {L"build", L"", false}, {L"/", L"*", true}, {L"", L"*.tmp", false}};
    for (const auto& rule : rules) {
        auto criteria = boost::make_shared<FileNameFilterCriteria>();
        criteria->setParts(rule.folder, rule.name);
        criteria->setInclude(rule.include);
        options.getFilterList().addFilter(criteria);
    }
    options.getFilterList().setTrackRecursively(true);
    return options;
}

void shootWidgets(chxtest::WidgetShooter& shooter)
{
    QWidget sliders;
    auto* form = new QFormLayout(&sliders);
    // With the range 0 to 9, the three rows set a value inside it, one step below it (-1) and one
    // step above it (10), to show how the slider draws in each case.
    for (const auto& [label, value] : {std::pair{"version 5 of 10", 4}, std::pair{"before the first", -1},
                                       std::pair{"after the last", 10}}) {
        auto* slider = new QVersionSlider;
        slider->setMinimum(0);
        slider->setMaximum(9);
        slider->setValue(value);
        form->addRow(QString::fromLatin1(label), slider);
    }
    sliders.resize(360, 120);
    shooter.shoot(sliders, QStringLiteral("version-slider"));

    QWidget dateRow;
    auto* dateLayout = new QVBoxLayout(&dateRow);
    auto* date = new QDateComboBox;
    // A fixed date keeps the picture the same from one run to the next.
    date->setDate(QDate(2024, 3, 18));
    dateLayout->addWidget(date);
    dateRow.resize(200, 40);
    shooter.shoot(dateRow, QStringLiteral("date-combo-box"));
    // The popup calendar is shot as a widget of its own, without the combo box opening it.
    shooter.shoot(date->calendar(), QStringLiteral("date-popup-calendar"));

    QWidget view;
    view.resize(400, 300);
    view.setAutoFillBackground(true);
    // The fader is a child of the view and draws over it, so the view is what gets shot.
    QInfoFader fader(&view);
    view.show();
    fader.showMessage(QStringLiteral("No such folder\nat that time"), 60000);
    shooter.shoot(view, QStringLiteral("info-fader"));

    // The owner and the model are declared before the tree. Locals are destroyed in reverse order,
    // so both outlive the view that refers to them.
    NoExport owner;
    QStandardItemModel rows;
    rows.setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Changed")});
    for (const char* name : {"letter.odt", "notes.txt", "photo.jpg"})
        rows.appendRow({new QStandardItem(QString::fromLatin1(name)), new QStandardItem(QStringLiteral("12:04"))});
    QDragableTreeView tree(owner);
    tree.setModel(&rows);
    tree.resize(320, 140);
    shooter.shoot(tree, QStringLiteral("draggable-tree-view"));

    TrackingOptionsWidget editor;
    editor.setOptions(sampleOptions());
    shooter.shoot(editor, QStringLiteral("tracking-options-widget"));
}

void shootDialogs(chxtest::WidgetShooter& shooter)
{
    StartTrackingDialog start;
    start.setOptions(sampleOptions());
    // The collapsed dialog is cut to the height its content asks for, so the shot has no empty
    // space below the buttons.
    start.resize(start.width(), start.minimumSizeHint().height());
    shooter.shoot(start, QStringLiteral("start-tracking-dialog"));
    start.findChild<QToolButton*>(QStringLiteral("optionsButton"))->click();
    // Showing the dialog and processing events lets the layout take in the opened options before
    // the height is read from minimumSize.
    start.show();
    QApplication::processEvents();
    start.resize(start.width(), start.minimumSize().height());
    shooter.shoot(start, QStringLiteral("start-tracking-dialog-options"));

    TrackingOptionsDialog tracking;
    tracking.setOptions(sampleOptions());
    shooter.shoot(tracking, QStringLiteral("tracking-options-dialog"));

    DefaultTrackingOptionsDialog defaults;
    defaults.setOptions(TrackingOptions());
    shooter.shoot(defaults, QStringLiteral("default-tracking-options-dialog"));

    // A fixed sample path stands as the current repository, so the dialog asks no core server for
    // it.
    MoveRepositoryDialog move(FileLocation(L"/home/ann/.local/share/Chronodex/repository"));
    shooter.shoot(move, QStringLiteral("move-repository-dialog"));
}

// Jobs in each state: two folders in the (temporary) home and one that is gone.
std::vector<TrackingJob> sampleJobs()
{
    std::vector<TrackingJob> jobs;
    const struct {
        QString folder;
        bool paused;
    } samples[] = {{QDir::home().filePath(QStringLiteral("Documents")), false},
                   {QDir::home().filePath(QStringLiteral("Photos")), true},
                   {QStringLiteral("/media/usb/Old Projects"), false}};
    // Ids count up from 1 in the order of the samples. Only folders outside /media are created,
    // which leaves the third job pointing at a folder that does not exist.
    int id = 1;
    for (const auto& sample : samples) {
        if (!sample.folder.startsWith(QStringLiteral("/media")))
            QDir().mkpath(sample.folder);
        TrackingJob job(id++);
        job.setPath(FileLocation(sample.folder.toStdWString()));
        if (sample.paused)
            job.setPaused();
        jobs.push_back(job);
    }
    return jobs;
}

// The pages are filled with sample values instead of asking a core server.
void fillPages(AdminFolderView& folders, ConfigWidget& configuration, InfoView& info)
{
    folders.showJobs(sampleJobs());
    auto* list = folders.findChild<QTreeWidget*>(QStringLiteral("folderList"));
    // The first row is selected, so the page is shot with a job chosen.
    list->setCurrentItem(list->topLevelItem(0));
    configuration.showSettings(FileLocation(L"/home/ann/.local/share/Chronodex/repository"), true);
    info.showVersion(1, 0, 0);
}

void shootPages(chxtest::WidgetShooter& shooter)
{
    AdminFolderView folders;
    ConfigWidget configuration;
    InfoView info;
    fillPages(folders, configuration, info);
    shooter.shoot(folders, QStringLiteral("tracked-folders-page"));
    shooter.shoot(configuration, QStringLiteral("configuration-page"));
    shooter.shoot(info, QStringLiteral("information-page"));

    // instance() gives the one shared main window. destroyInstance below releases it before the
    // tag dialog is built.
    ZBMainWindow& window = ZBMainWindow::instance();
    // No start page: it would ask the core server for the jobs.
    for (QTimer* timer : window.findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
        timer->stop();
    // The window's own pages get the same sample values as the standalone pages above.
    fillPages(window.foldersPage(), window.configurationPage(), window.infoPage());
    const struct {
        QWidget* page;
        const char* action;
        const char* name;
    } shown[] = {{&window.foldersPage(), "actionTrackedFolders", "main-window-tracked-folders"},
                 {&window.configurationPage(), "actionConfigure", "main-window-configuration"},
                 {&window.infoPage(), "actionInfo", "main-window-information"}};
    auto* stack = window.findChild<QStackedWidget*>(QStringLiteral("stackedCentralWidget"));
    // For each page, the stack shows that page and exactly the action named for it is checked, so
    // the toolbar marks the page that is on show.
    for (const auto& each : shown) {
        stack->setCurrentWidget(each.page);
        for (QAction* action : window.findChildren<QAction*>())
            action->setChecked(action->objectName() == QLatin1String(each.action));
        shooter.shoot(window, QString::fromLatin1(each.name));
    }
    ZBMainWindow::destroyInstance();

    // Built after the main window is gone and without a parent, so it is shot as a window of its
    // own.
    TagDialogWidget tag(FileLocation(L"/home/ann/Documents/report.odt"));
    shooter.shoot(tag, QStringLiteral("tag-dialog"));
}

} // namespace

int main(int argc, char* argv[])
{
    // The helper is given the three groups as one callback, and they run in this order.
    return chxtest::runScreenshotProgram(argc, argv, [](chxtest::WidgetShooter& shooter) {
        shootWidgets(shooter);
        shootDialogs(shooter);
        shootPages(shooter);
    });
}
