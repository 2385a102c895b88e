// The start tracking, tracking options, default options and move repository dialogs: their
// presets, what they hand back when accepted and when refused, run as their callers run them.
#include "lookglass/dialogs/DefaultTrackingOptionsDialog.h"
#include "lookglass/dialogs/MoveRepositoryDialog.h"
#include "lookglass/dialogs/StartTrackingDialog.h"
#include "lookglass/dialogs/TrackingOptionsDialog.h"
#include "lookglass/dialogs/TypedFolder.h"
#include "lookglass/options/TrackingOptionsWidget.h"

#include "DialogDriving.h"
#include "ModalBoxDriver.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QDir>
#include <QFileDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTableView>

#include <boost/make_shared.hpp>

namespace {

using chxtest::formChild;

// Gives two file name rules in order, "*.doc" tracked and then "/build/" not tracked, with
// fallback include and hidden files on and recursion off. Tests compare what a dialog hands back
// with a fresh call of this function.
TrackingOptions presetOptions()
{
    TrackingOptions options;
    for (const auto& [pattern, include] : {std::pair{L"*.doc", true}, std::pair{L"/build/", false}}) {
        auto rule = boost::make_shared<FileNameFilterCriteria>();
        rule->setPattern(pattern);
        rule->setInclude(include);
        options.getFilterList().addFilter(rule);
    }
    options.getFilterList().setFallbackInclude(true);
    options.getFilterList().setTrackHiddenFiles(true);
    options.getFilterList().setTrackRecursively(false);
    return options;
}

// Compares the two lists field by field, and their rules by index, so order counts. The rule count
// is asserted first, which ends the helper on a mismatch before getFilter could index past the
// shorter list.
void expectSameOptions(const TrackingOptions& got, const TrackingOptions& wanted)
{
    const FilterList& a = got.getFilterList();
    const FilterList& b = wanted.getFilterList();
    ASSERT_EQ(a.getFilterCount(), b.getFilterCount());
    for (int i = 0; i < a.getFilterCount(); ++i) {
        EXPECT_EQ(a.getFilter(i)->getPattern(), b.getFilter(i)->getPattern());
        EXPECT_EQ(a.getFilter(i)->isInclude(), b.getFilter(i)->isInclude());
    }
    EXPECT_EQ(a.isFallbackInclude(), b.isFallbackInclude());
    EXPECT_EQ(a.isTrackHiddenFiles(), b.isTrackHiddenFiles());
    EXPECT_EQ(a.isTrackRecursively(), b.isTrackRecursively());
}

// A dialog with a title bar and nothing else: its window type is exactly Dialog, the title hint is
// set, and the system menu, close button and context help hints are all clear.
void expectTitleBarAlone(const QDialog& dialog)
{
    const Qt::WindowFlags flags = dialog.windowFlags();
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    EXPECT_FALSE(flags & (Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint));
}

// The home folder as a wide string, the form that getLocalPath is compared in.
std::wstring home()
{
    return QDir::homePath().toStdWString();
}

// Trims spaces and gives an empty folder for blank input. It resolves "." and "..", so
// "/srv/./data/../photos" becomes "/srv/photos", and drops a trailing slash. It expands "~", takes
// a bare name as lying under the home folder, and accepts a file URL.
TEST(TypedFolder, BlanksGoAndRelativeFoldersStartAtHome)
{
    const struct {
        const char* typed;
        std::wstring folder;
    } cases[] = {
        {"", L""},
        {"   ", L""},
        {"  /srv/data/  ", L"/srv/data"},
        {"/srv/./data/../photos", L"/srv/photos"},
        {"Documents", home() + L"/Documents"},
        {"~", home()},
        {"~/Music/", home() + L"/Music"},
        {"file:///srv/data", L"/srv/data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(typedFolder(QString::fromUtf8(c.typed)).getLocalPath(), c.folder);
    }
}

QPoint middleOf(const QRect& rect) { return rect.center(); }

// Sets a fixed size and position and waits for exposure, so geometry read later is the shown
// window's. An ASSERT inside a void helper returns only from this helper.
void showParentWindow(QWidget& window)
{
    window.resize(640, 480);
    window.move(60, 40);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
}

// Centred over the parent's window as the window's message boxes are, also when the parent is a
// widget inside it (a page of the main window), which has a place of its own only within the
// window; a window near the screen's edge keeps its dialog on the screen.
TEST(DialogPlacement, EveryDialogOpensCentredOverItsParentsWindowAndSomewhatLarger)
{
    QWidget window;
    showParentWindow(window);
    auto* page = new QWidget(&window);
    page->setGeometry(30, 40, 300, 200);
    const FileLocation repository(L"/srv/repository");
    // Each entry pairs the title a dialog must have with a factory that takes the parent, so one
    // dialog can be built bare and over each parent in turn.
    const std::vector<std::pair<QString, std::function<std::unique_ptr<QDialog>(QWidget*)>>> dialogs{
        {QStringLiteral("Start tracking a folder"), [](QWidget* p) { return std::make_unique<StartTrackingDialog>(p); }},
        {QStringLiteral("Chronodex Tracking Options"), [](QWidget* p) { return std::make_unique<TrackingOptionsDialog>(p); }},
        {QStringLiteral("Default Tracking Options"),
         [](QWidget* p) { return std::make_unique<DefaultTrackingOptionsDialog>(p); }},
        {QStringLiteral("Move repository location"),
         [&](QWidget* p) { return std::make_unique<MoveRepositoryDialog>(repository, p); }},
    };
    const QRect screen = window.screen()->availableGeometry();
    for (const auto& [title, make] : dialogs) {
        SCOPED_TRACE(title.toStdString());
        // The size of a dialog built without a parent is the base. Built over a parent, the dialog
        // is expected to be 20 pixels wider and 20 pixels taller.
        const QSize built = make(nullptr)->size();
        // The page sits at (30,40) inside the window, so centring over the page itself would miss
        // the window's middle. The dialog is expected over the window in both cases.
        for (QWidget* parent : {&window, page}) {
            // The edge check at the end of each pass moves the window, so it is put back here
            // first.
            window.move(60, 40);
            const std::unique_ptr<QDialog> dialog = make(parent);
            EXPECT_EQ(dialog->windowTitle(), title);
            EXPECT_EQ(dialog->size(), built + QSize(20, 20));
            // The window's frameGeometry includes its decorations. The dialog's centre may be off
            // it by 2 pixels in x and y together, for rounding.
            const QPoint offCentre = middleOf(dialog->geometry()) - middleOf(window.frameGeometry());
            EXPECT_LE(offCentre.manhattanLength(), 2) << offCentre.x() << "," << offCentre.y();
            EXPECT_FALSE(dialog->windowFlags() & Qt::WindowContextHelpButtonHint);
        }
        // Places the window's top left 200 by 150 pixels from the available area's bottom right. A
        // dialog centred on it would run off the screen, yet it must stay inside the available
        // area.
        window.move(screen.right() - 200, screen.bottom() - 150);
        EXPECT_TRUE(screen.contains(make(&window)->geometry()));
    }
}

// The options a dialog's editor shows are given after the dialog was placed, as the pages do,
// and may make it grow as it is shown: it still opens centred over the window.
TEST(DialogPlacement, ADialogFilledAfterItWasPlacedOpensCentred)
{
    QWidget window;
    showParentWindow(window);
    const std::vector<std::pair<QString, std::function<std::unique_ptr<QDialog>(QWidget*)>>> dialogs{
        {QStringLiteral("Chronodex Tracking Options"),
         [](QWidget* p) {
             auto dialog = std::make_unique<TrackingOptionsDialog>(p);
             // Options are set only after construction has placed the dialog, and they may make it
             // grow when shown.
             dialog->setOptions(presetOptions());
             return dialog;
         }},
        {QStringLiteral("Default Tracking Options"),
         [](QWidget* p) {
             auto dialog = std::make_unique<DefaultTrackingOptionsDialog>(p);
             dialog->setOptions(presetOptions());
             return dialog;
         }},
    };
    for (const auto& [title, make] : dialogs) {
        SCOPED_TRACE(title.toStdString());
        const std::unique_ptr<QDialog> dialog = make(&window);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        // Lets resizes queued during showing take effect before the centre is measured.
        QApplication::processEvents();
        const QPoint offCentre = middleOf(dialog->frameGeometry()) - middleOf(window.frameGeometry());
        EXPECT_LE(offCentre.manhattanLength(), 2) << offCentre.x() << "," << offCentre.y();
    }
}

// The start tracking dialog fits its height to its content after it opened: about its middle, so
// that it stays centred over the window.
TEST(DialogPlacement, TheStartTrackingDialogStaysCentredWhenItFitsItsHeight)
{
    QWidget window;
    showParentWindow(window);
    StartTrackingDialog dialog(&window);
    // The first function acts on the dialog while it runs, and the second is how the dialog is
    // run; reject ends the run.
    chxtest::runDialog(
        dialog,
        [&] {
            // The height fit happens after opening, so the test waits for the height to reach its
            // minimum before measuring the centre.
            ASSERT_TRUE(chxtest::waitForGui([&] { return dialog.height() == dialog.minimumSize().height(); }));
            const QPoint offCentre = middleOf(dialog.geometry()) - middleOf(window.frameGeometry());
            EXPECT_LE(offCentre.manhattanLength(), 2) << offCentre.x() << "," << offCentre.y();
            dialog.reject();
        },
        [&] { return dialog.execDialog(); });
}

// What the dialogs show is not cut: the repository's whole path in both fields, the options
// list's action texts whole.
TEST(DialogPlacement, FieldsAndColumnsFitWhatTheyShow)
{
    // A path long enough that a field kept at a small width would cut it.
    const QString path = QStringLiteral("/home/ann/Documents/Projects/Quarterly reports 2026/Chronodex repository");
    MoveRepositoryDialog move(FileLocation(path.toStdWString()), nullptr);
    move.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&move));
    for (const char* name : {"curLocationEdit", "newLocationEdit"}) {
        auto* field = formChild<QLineEdit>(&move, name);
        // contentsRect leaves out the frame, so the whole path's advance must fit in the field's
        // inner width.
        EXPECT_GE(field->contentsRect().width(), field->fontMetrics().horizontalAdvance(path)) << name;
    }

    TrackingOptionsWidget editor;
    editor.setOptions(presetOptions());
    auto* list = formChild<QTableView>(&editor, "filterList");
    const int actionText = list->fontMetrics().horizontalAdvance(QStringLiteral("Don't track"));
    // Column 2 holds the rule's action, which must fit its longest text, "Don't track", beside its
    // icon.
    EXPECT_GE(list->columnWidth(2), actionText + list->iconSize().width());
}

// The open list of an action box shows each action whole, in the new rule's box and in the box
// that edits a rule's action in the table, although both are narrow.
TEST(DialogPlacement, TheActionBoxesOpenListShowsEveryActionWhole)
{
    TrackingOptionsWidget editor;
    editor.setOptions(presetOptions());
    chxtest::showAndExpose(editor);
    auto* list = formChild<QTableView>(&editor, "filterList");
    ASSERT_GT(list->model()->rowCount(), 0);
    // The table's box exists while its cell is edited: opened anew for its turn.
    const auto tableBox = [&]() -> QComboBox* {
        const QModelIndex action = list->model()->index(0, 2);
        list->edit(action);
        return qobject_cast<QComboBox*>(list->indexWidget(action));
    };
    const std::vector<std::pair<const char*, std::function<QComboBox*()>>> boxes{
        {"the table's box", tableBox},
        {"the new rule's box", [&] { return formChild<QComboBox>(&editor, "fileFilterCombo"); }},
    };
    for (const auto& [which, find] : boxes) {
        SCOPED_TRACE(which);
        QComboBox* box = find();
        ASSERT_NE(box, nullptr);
        box->showPopup();
        QAbstractItemView* popup = box->view();
        ASSERT_TRUE(chxtest::waitForGui([&] { return popup->isVisible(); }));
        for (int row = 0; row < box->count(); ++row) {
            const QModelIndex item = popup->model()->index(row, 0);
            // Each item's width hint must fit in the popup's viewport, or its text would be cut.
            EXPECT_GE(popup->viewport()->width(), popup->sizeHintForIndex(item).width())
                << box->itemText(row).toStdString();
        }
        // The popup is closed before the next box is tried, so only one list is open at a time.
        box->hidePopup();
    }
}

// A folder field that shows an everyday path whole, not only its end.
TEST(DialogPlacement, TheStartTrackingFieldShowsAnEverydayPathWhole)
{
    const QString path = QStringLiteral("/home/ann/Documents/Projects/Quarterly reports");
    // The text is set before showing, so the width the field opens at is the one measured.
    StartTrackingDialog dialog(nullptr);
    auto* field = formChild<QLineEdit>(&dialog, "folderEdit");
    field->setText(path);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_GE(field->contentsRect().width(), field->fontMetrics().horizontalAdvance(path));
}

// In each dialog that holds the options editor, at the size it opens at: the rules table shows
// every column (the action of each rule is in sight, not scrolled away), and the new rule's action
// box shows "Don't track" whole beside its icon.
TEST(DialogPlacement, TheOptionsEditorShowsEveryColumnAndTheWholeActionInEachDialog)
{
    const std::vector<std::pair<QString, std::function<std::unique_ptr<QDialog>()>>> dialogs{
        {QStringLiteral("Start tracking a folder"),
         [] {
             auto dialog = std::make_unique<StartTrackingDialog>(nullptr);
             dialog->setOptions(presetOptions());
             // This dialog keeps its editor hidden until the options button is clicked, so the
             // click comes before the dialog is shown.
             formChild<QToolButton>(dialog.get(), "optionsButton")->click();
             return dialog;
         }},
        {QStringLiteral("Chronodex Tracking Options"),
         [] {
             auto dialog = std::make_unique<TrackingOptionsDialog>(nullptr);
             dialog->setOptions(presetOptions());
             return dialog;
         }},
        {QStringLiteral("Default Tracking Options"),
         [] {
             auto dialog = std::make_unique<DefaultTrackingOptionsDialog>(nullptr);
             dialog->setOptions(presetOptions());
             return dialog;
         }},
    };
    for (const auto& [title, make] : dialogs) {
        SCOPED_TRACE(title.toStdString());
        const std::unique_ptr<QDialog> dialog = make();
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        QApplication::processEvents();
        auto* list = formChild<QTableView>(dialog.get(), "filterList");
        ASSERT_TRUE(list->isVisible());
        const int lastColumn = list->model()->columnCount() - 1;
        // The last column ends within the viewport and the scroll bar has no range, which together
        // mean every column is in sight without scrolling.
        EXPECT_LE(list->columnViewportPosition(lastColumn) + list->columnWidth(lastColumn), list->viewport()->width());
        EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);

        auto* action = formChild<QComboBox>(dialog.get(), "fileFilterCombo");
        // Index 1 is expected to be "Don't track", which is checked below.
        action->setCurrentIndex(1);
        QStyleOptionComboBox option;
        option.initFrom(action);
        // Measures the edit field area of a non-editable box, the area that icon and text are
        // drawn in. The text needs the icon width plus a 4 pixel gap plus its own advance.
        option.editable = false;
        const QRect field = action->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, action);
        const int needed = action->iconSize().width() + 4 + action->fontMetrics().horizontalAdvance(action->currentText());
        EXPECT_EQ(action->currentText(), QStringLiteral("Don't track"));
        EXPECT_GE(field.width(), needed);
    }
}

class StartTracking : public ::testing::Test {
protected:
    // Every test starts from the preset options and finds its controls by object name. The
    // pointers point to children of the dialog and live as long as it does.
    StartTracking()
    {
        dialog.setOptions(presetOptions());
        folderField = formChild<QLineEdit>(&dialog, "folderEdit");
        okButton = formChild<QPushButton>(&dialog, "okButton");
        cancelButton = formChild<QPushButton>(&dialog, "cancelButton");
        optionsButton = formChild<QToolButton>(&dialog, "optionsButton");
        editor = formChild<TrackingOptionsWidget>(&dialog, "optionsTab");
    }

    // Runs the dialog with execDialog while the given actions act on it, and returns the dialog's
    // result code.
    int run(const std::function<void()>& user)
    {
        return chxtest::runDialog(dialog, user, [this] { return dialog.execDialog(); });
    }

    StartTrackingDialog dialog;
    QLineEdit* folderField;
    QPushButton* okButton;
    QPushButton* cancelButton;
    QToolButton* optionsButton;
    TrackingOptionsWidget* editor;
};

TEST_F(StartTracking, StartingWithoutOpeningTheOptionsHandsBackThePresetAndTheTypedFolder)
{
    const int result = run([&] {
        EXPECT_FALSE(editor->isVisible());
        // Surrounding spaces are dropped and ".." is resolved, so "  ~/Projects/../Letters "
        // becomes the home folder followed by "/Letters".
        chxtest::typeInto(folderField, QStringLiteral("  ~/Projects/../Letters "));
        // The dialog staying visible right after Return shows that Return in this field accepts
        // nothing.
        chxtest::pressReturn(folderField); // presses no button
        EXPECT_TRUE(dialog.isVisible());
        chxtest::click(okButton);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(dialog.getFolder().getLocalPath(), home() + L"/Letters");
    expectSameOptions(dialog.getOptions(), presetOptions());
}

TEST_F(StartTracking, AcceptingAnEmptyFieldGivesAnEmptyFolderAndCancelGivesNothing)
{
    // OK on an empty field is still accepted and gives an empty folder. The same dialog is then
    // run again, and Cancel gives Rejected.
    EXPECT_EQ(run([&] { chxtest::click(okButton); }), QDialog::Accepted);
    EXPECT_TRUE(dialog.getFolder().isEmpty());
    EXPECT_EQ(run([&] { chxtest::click(cancelButton); }), QDialog::Rejected);
}

TEST_F(StartTracking, TheOptionsShowAndHideAndTheHeightFollowsWhileTheWidthStays)
{
    run([&] {
        // Waits for the fit after opening, so the closed height is read once it has settled.
        ASSERT_TRUE(chxtest::waitForGui([&] { return dialog.height() == dialog.minimumSize().height(); }));
        const int closedHeight = dialog.height();
        // Sets a width of its own, 640, so the test can check that opening and closing the options
        // change only the height.
        dialog.resize(640, dialog.height());

        chxtest::click(optionsButton);
        EXPECT_TRUE(editor->isVisible());
        EXPECT_TRUE(optionsButton->isChecked());
        ASSERT_TRUE(chxtest::waitForGui([&] { return dialog.height() > closedHeight; }));

        chxtest::click(optionsButton);
        EXPECT_FALSE(editor->isVisible());
        ASSERT_TRUE(chxtest::waitForGui([&] { return dialog.height() == closedHeight; }));
        EXPECT_EQ(dialog.width(), 640);
        chxtest::click(cancelButton);
    });
}

TEST_F(StartTracking, OptionsChangedInTheEditorComeBackWithTheFolder)
{
    const int result = run([&] {
        chxtest::click(optionsButton);
        // Recursion is off in the preset, so one click turns it on. Hidden files stay on as
        // preset.
        chxtest::clickCheckBox(formChild<QCheckBox>(editor, "trackSubFoldersCheckbox"));
        chxtest::typeInto(folderField, QStringLiteral("/srv/photos"));
        chxtest::click(okButton);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(dialog.getFolder().getLocalPath(), L"/srv/photos");
    EXPECT_TRUE(dialog.getOptions().getFilterList().isTrackRecursively());
    EXPECT_TRUE(dialog.getOptions().getFilterList().isTrackHiddenFiles());
}

TEST_F(StartTracking, TheChooserAlwaysOpensAtTheRootAndCancellingLeavesTheField)
{
    run([&] {
        chxtest::typeInto(folderField, QStringLiteral("/srv/photos"));
        {
            // The driver lives only in this block. The chooser is a modal box that the driver
            // answers with Cancel, and the block checks it opened once with its title.
            chxtest::ModalBoxDriver boxes;
            boxes.press(QStringLiteral("Cancel"));
            chxtest::click(formChild<QPushButton>(&dialog, "chooseButton"));
            ASSERT_EQ(boxes.seen().size(), 1);
            EXPECT_EQ(boxes.seen()[0].title, QStringLiteral("Choose folder to track"));
        }
        // Although "/srv/photos" is typed, the chooser is expected to have opened at "/" in
        // directory mode. Cancelling leaves the typed text in place.
        EXPECT_EQ(dialog.getBrowseDialog()->directory().absolutePath(), QStringLiteral("/"));
        EXPECT_EQ(dialog.getBrowseDialog()->fileMode(), QFileDialog::Directory);
        EXPECT_EQ(folderField->text(), QStringLiteral("/srv/photos"));
        chxtest::click(cancelButton);
    });
}

class OptionsDialogs : public ::testing::Test {
protected:
    // Finds the dialog's options editor by object name and hands it to the actions, which run
    // while the dialog runs.
    template <typename Dialog>
    int run(Dialog& dialog, const std::function<void(TrackingOptionsWidget*)>& user)
    {
        auto* editor = formChild<TrackingOptionsWidget>(&dialog, "trackingOptionsWidget");
        return chxtest::runDialog(dialog, [&] { user(editor); });
    }

    template <typename Dialog>
    void click(Dialog& dialog, const char* button)
    {
        chxtest::click(formChild<QPushButton>(&dialog, button));
    }
};

TEST_F(OptionsDialogs, TrackingOptionsAcceptedUnchangedAreNotModified)
{
    TrackingOptionsDialog dialog;
    dialog.setOptions(presetOptions());
    expectTitleBarAlone(dialog);
    EXPECT_EQ(run(dialog, [&](TrackingOptionsWidget*) { click(dialog, "okButton"); }), QDialog::Accepted);
    // Accepting without any change leaves the dialog unmodified and hands back the preset as it
    // was.
    EXPECT_FALSE(dialog.isModified());
    expectSameOptions(dialog.getOptions(), presetOptions());
}

TEST_F(OptionsDialogs, TrackingOptionsChangedThenCancelledAreRefused)
{
    TrackingOptionsDialog dialog;
    dialog.setOptions(presetOptions());
    const int result = run(dialog, [&](TrackingOptionsWidget* editor) {
        chxtest::clickCheckBox(formChild<QCheckBox>(editor, "trackSubFoldersCheckbox"));
        click(dialog, "cancelButton");
    });
    EXPECT_EQ(result, QDialog::Rejected);
    // The checkbox change marks the dialog modified even though the dialog was then cancelled.
    EXPECT_TRUE(dialog.isModified());
}

TEST_F(OptionsDialogs, ReturnInTheEditorAddsARuleAndPressesNoButton)
{
    DefaultTrackingOptionsDialog dialog;
    dialog.setOptions(presetOptions());
    expectTitleBarAlone(dialog);
    const int result = run(dialog, [&](TrackingOptionsWidget* editor) {
        auto* name = formChild<QLineEdit>(editor, "fileFilterEdit");
        chxtest::typeInto(name, QStringLiteral("*.odt"));
        // Return in the name field adds "*.odt" after the two preset rules, at index 2. Return in
        // the empty path field adds no rule, as the final count of 3 shows. Neither Return closes
        // the dialog.
        chxtest::pressReturn(name);
        chxtest::pressReturn(formChild<QLineEdit>(editor, "pathFilterEdit"));
        EXPECT_TRUE(dialog.isVisible());
        click(dialog, "okButton");
    });
    EXPECT_EQ(result, QDialog::Accepted);
    ASSERT_EQ(dialog.getOptions().getFilterList().getFilterCount(), 3);
    EXPECT_EQ(dialog.getOptions().getFilterList().getFilter(2)->getPattern(), L"*.odt");
}

TEST_F(OptionsDialogs, DefaultOptionsAcceptedUnchangedComeBackAsSet)
{
    DefaultTrackingOptionsDialog dialog;
    dialog.setOptions(presetOptions());
    EXPECT_EQ(run(dialog, [&](TrackingOptionsWidget*) { click(dialog, "okButton"); }), QDialog::Accepted);
    expectSameOptions(dialog.getOptions(), presetOptions());
    // The same dialog object can be run again; answered with Cancel, it gives Rejected.
    EXPECT_EQ(run(dialog, [&](TrackingOptionsWidget*) { click(dialog, "cancelButton"); }), QDialog::Rejected);
}

class MoveRepository : public ::testing::Test {
protected:
    // temporary is declared before current and dialog, so it exists when current is built from its
    // path. "Repository" is never created, while "Data/Repo" is, for the chooser test.
    MoveRepository()
        : current((temporary.path() + QStringLiteral("/Repository")).toStdWString()), dialog(current)
    {
        QDir(temporary.path()).mkpath(QStringLiteral("Data/Repo"));
        newField = formChild<QLineEdit>(&dialog, "newLocationEdit");
        currentField = formChild<QLineEdit>(&dialog, "curLocationEdit");
    }

    QString inTemporary(const char* name) const { return temporary.path() + QLatin1Char('/') + QLatin1String(name); }
    void click(const char* button) { chxtest::click(formChild<QPushButton>(&dialog, button)); }

    QTemporaryDir temporary;
    FileLocation current;
    MoveRepositoryDialog dialog;
    QLineEdit* newField;
    QLineEdit* currentField;
};

TEST_F(MoveRepository, BothFieldsShowTheCurrentFolderAndReturnMovesToTheTypedOne)
{
    // Both fields start at the current location. The current field is read-only and uses its
    // disabled base colour even when active, so it looks different from the field that can be
    // edited.
    EXPECT_EQ(currentField->text(), QString::fromStdWString(current.toString()));
    EXPECT_EQ(newField->text(), currentField->text());
    EXPECT_TRUE(currentField->isReadOnly());
    EXPECT_EQ(currentField->palette().color(QPalette::Active, QPalette::Base),
              currentField->palette().color(QPalette::Disabled, QPalette::Base));

    const int result = chxtest::runDialog(dialog, [&] {
        // Spaces are typed around the path, and Return accepts the dialog. The new location comes
        // back trimmed.
        chxtest::typeInto(newField, QStringLiteral(" ") + inTemporary("Moved") + QStringLiteral(" "));
        chxtest::pressReturn(newField);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(dialog.getNewLocation().toString(), inTemporary("Moved").toStdWString());
}

TEST_F(MoveRepository, AMoveThatCannotWorkIsRefusedWithAMessageAndTheDialogStays)
{
    // In each case OK shows one "Chronodex" message box, answered OK by the driver, and the dialog
    // stays open until Cancel. "Repository/" with its trailing slash still counts as the current
    // folder, and "Repository/db/new" lies inside it.
    const struct {
        const char* name;
        QString typed;
        QString message;
    } cases[] = {
        {"empty", QStringLiteral("  "), QStringLiteral("Please enter the folder the repository is to move to.")},
        {"the current folder", inTemporary("Repository/"),
         QStringLiteral("The repository is already in this folder. Please choose another folder.")},
        {"inside it", inTemporary("Repository/db/new"),
         QStringLiteral("The new folder lies inside the current repository. Please choose a folder outside it.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int result = chxtest::runDialog(dialog, [&] {
            chxtest::typeInto(newField, c.typed);
            {
                chxtest::ModalBoxDriver boxes;
                boxes.press(QStringLiteral("OK"));
                click("okButton");
                ASSERT_EQ(boxes.seen().size(), 1);
                EXPECT_EQ(boxes.seen()[0].title, QStringLiteral("Chronodex"));
                EXPECT_EQ(boxes.seen()[0].text, c.message);
            }
            EXPECT_TRUE(dialog.isVisible());
            click("cancelButton");
        });
        EXPECT_EQ(result, QDialog::Rejected);
    }
}

TEST_F(MoveRepository, TheChooserOpensBesideTheTypedFolderAndItsPickFillsTheField)
{
    chxtest::runDialog(dialog, [&] {
        chxtest::typeInto(newField, inTemporary("Data/Repo"));
        {
            chxtest::ModalBoxDriver boxes;
            boxes.press(QStringLiteral("Choose"));
            click("browseButton");
            ASSERT_EQ(boxes.seen().size(), 1);
            EXPECT_EQ(boxes.seen()[0].title, QStringLiteral("Choose new repository folder"));
        }
        // "Data/Repo" was typed, but the chooser opened at its parent, "Data". Choosing without
        // moving gives that folder.
        EXPECT_EQ(newField->text(), inTemporary("Data")); // what the chooser held when chosen
        chxtest::typeInto(newField, QStringLiteral("/"));
        // For "/" the chooser's directory matches a default QDir's path, since "/" has no parent
        // to open at.
        EXPECT_EQ(dialog.getBrowseDialog()->directory().path(), QDir().path()); // the root has no parent
        click("cancelButton");
    });
}

} // namespace
