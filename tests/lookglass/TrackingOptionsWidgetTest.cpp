// The tracking options editor: its rules table with the catch-all row, the fields and buttons
// that change it, and the options it hands back; driven with the mouse and the keyboard.
#include "lookglass/options/FilterTableViewModel.h"
#include "lookglass/options/FilterTypeComboBox.h"
#include "lookglass/options/TrackingOptionsWidget.h"

#include "WidgetDriving.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QIcon>
#include <QTableView>
#include <QToolButton>

#include <boost/make_shared.hpp>

namespace {

// One rule for optionsWith: the folder and name parts as handed to setParts, and whether matching
// files are tracked (true) or not.
struct Rule {
    const wchar_t* folder;
    const wchar_t* name;
    bool include;
};

// Each rule becomes its own criteria object, added in list order. Recursive tracking is always
// switched on, which is why the subfolder box starts checked.
TrackingOptions optionsWith(std::initializer_list<Rule> rules, bool hiddenFiles = false)
{
    TrackingOptions options;
    for (const Rule& rule : rules) {
        auto criteria = boost::make_shared<FileNameFilterCriteria>();
        criteria->setParts(rule.folder, rule.name);
        criteria->setInclude(rule.include);
        options.getFilterList().addFilter(criteria);
    }
    options.getFilterList().setTrackHiddenFiles(hiddenFiles);
    options.getFilterList().setTrackRecursively(true);
    return options;
}

std::vector<std::wstring> patternsOf(const TrackingOptions& options)
{
    std::vector<std::wstring> patterns;
    for (const FilterCriteriaPtr& rule : options.getFilterList().getFilters())
        patterns.push_back(rule->getPattern() + (rule->isInclude() ? L" +" : L" -"));
    return patterns;
}

// Shows the editor before looking its children up; formChild already fails the test for a missing
// name, so a member can be null only in a test that has failed.
class OptionsEditor : public ::testing::Test {
protected:
    OptionsEditor()
    {
        chxtest::showAndExpose(editor);
        table = chxtest::formChild<QTableView>(&editor, "filterList");
        pathField = chxtest::formChild<QLineEdit>(&editor, "pathFilterEdit");
        nameField = chxtest::formChild<QLineEdit>(&editor, "fileFilterEdit");
        actionChoice = chxtest::formChild<QComboBox>(&editor, "fileFilterCombo");
        upButton = chxtest::formChild<QToolButton>(&editor, "upButton");
        downButton = chxtest::formChild<QToolButton>(&editor, "downButton");
        removeButton = chxtest::formChild<QToolButton>(&editor, "deleteButton");
        addButton = chxtest::formChild<QToolButton>(&editor, "addButton");
        subFolders = chxtest::formChild<QCheckBox>(&editor, "trackSubFoldersCheckbox");
    }

    QAbstractItemModel* rules() const { return table->model(); }
    QString cell(int row, int column) const { return rules()->index(row, column).data().toString(); }
    // Rows are one per rule followed by the catch-all, so its index equals the rule count: one
    // rule gives rows 0 and 1, with the catch-all at 1.
    int catchAllRow() const { return rules()->rowCount() - 1; }
    // Reads the table the way patternsOf reads the options: rule rows only, the name column plus "
    // +" when the action column shows the track text and " -" for anything else.
    std::vector<QString> names() const
    {
        std::vector<QString> shown;
        for (int row = 0; row < catchAllRow(); ++row)
            shown.push_back(cell(row, 1) + (cell(row, 2) == trackText() ? QStringLiteral(" +") : QStringLiteral(" -")));
        return shown;
    }
    // -1 both when nothing is selected and when more than one row is.
    int selectedRow() const
    {
        const QModelIndexList selected = table->selectionModel()->selectedRows();
        return selected.size() == 1 ? selected.first().row() : -1;
    }

    // Combo index 0 is include and 1 is exclude. The fields keep their text after the click, which
    // the refused-rule test checks.
    void addRule(const QString& folder, const QString& name, bool include)
    {
        chxtest::typeInto(pathField, folder);
        chxtest::typeInto(nameField, name);
        actionChoice->setCurrentIndex(include ? 0 : 1);
        chxtest::click(addButton);
    }
    void selectRow(int row)
    {
        chxtest::clickCell(table, row, 0);
        // Without the escape, the open editor would keep focus and take the keys or clicks meant
        // for the table.
        QTest::keyClick(table->focusWidget(), Qt::Key_Escape); // the click opened the cell's editor
    }
    // Null when the click opened no editor for that cell, which the callers assert against.
    QWidget* openEditor(int row, int column)
    {
        chxtest::clickCell(table, row, column);
        return table->indexWidget(rules()->index(row, column));
    }

    TrackingOptionsWidget editor;
    QTableView* table;
    QLineEdit* pathField;
    QLineEdit* nameField;
    QComboBox* actionChoice;
    QToolButton* upButton;
    QToolButton* downButton;
    QToolButton* removeButton;
    QToolButton* addButton;
    QCheckBox* subFolders;
};

// Four cases. The path reads "All" only with no rules. The fallback is "don't track" whenever an
// include rule exists. Its action can be edited only when include and exclude rules are mixed.
TEST_F(OptionsEditor, TheCatchAllRowShowsTheFallbackAndIsEditableOnlyForMixedRules)
{
    const struct {
        const char* name;
        TrackingOptions options;
        QString path;
        bool fallbackIncludes;
        bool editable;
    } cases[] = {
        {"no rules", optionsWith({}), QStringLiteral("All"), true, false},
        {"include only", optionsWith({{L"", L"*.doc", true}}), QStringLiteral("All others"), false, false},
        {"exclude only", optionsWith({{L"", L"*.tmp", false}}), QStringLiteral("All others"), true, false},
        {"mixed", optionsWith({{L"", L"*.doc", true}, {L"", L"*.tmp", false}}), QStringLiteral("All others"), false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        editor.setOptions(c.options);
        const int row = catchAllRow();
        // Confirms the catch-all row follows exactly one row per rule.
        EXPECT_EQ(row, c.options.getFilterList().getFilterCount());
        EXPECT_EQ(cell(row, 0), c.path);
        // The catch-all's name cell holds no data at all, not even an empty string.
        EXPECT_FALSE(rules()->index(row, 1).data().isValid());
        EXPECT_EQ(cell(row, 2), c.fallbackIncludes ? trackText() : dontTrackText());
        const QIcon shown = rules()->index(row, 2).data(Qt::DecorationRole).value<QIcon>();
        // Icons are compared by cacheKey, which matches only when the model returns that same icon
        // or a copy of it.
        EXPECT_EQ(shown.cacheKey(), (c.fallbackIncludes ? trackIcon() : noTrackIcon()).cacheKey());
        EXPECT_EQ(rules()->index(row, 0).data(Qt::BackgroundRole).value<QColor>(),
                  c.editable ? QColor(Qt::white) : QColor(240, 240, 240));
        EXPECT_EQ(rules()->index(row, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));
        EXPECT_FALSE(rules()->headerData(row, Qt::Vertical).isValid());
        for (int column = 0; column < 3; ++column) {
            const Qt::ItemFlags flags = rules()->flags(rules()->index(row, column));
            EXPECT_FALSE(flags & Qt::ItemIsSelectable);
            EXPECT_EQ(bool(flags & Qt::ItemIsEditable), column == 2 && c.editable);
        }
        // The row lacks ItemIsSelectable, so a click on it leaves the selection empty.
        chxtest::clickCell(table, row, 0);
        EXPECT_EQ(selectedRow(), -1);
    }
}

// A single include rule gives a "don't track" fallback; an added exclude rule makes the rules
// mixed, so that fallback becomes editable and the user can turn it to "track".
TEST_F(OptionsEditor, AddingAnExcludingRuleToIncludingOnesMakesTheFallbackTheUsersChoice)
{
    editor.setOptions(optionsWith({{L"", L"*.doc", true}}));
    addRule(QString(), QStringLiteral("*.tmp"), false);
    EXPECT_EQ(names(), (std::vector<QString>{QStringLiteral("*.doc +"), QStringLiteral("*.tmp -")}));
    EXPECT_EQ(rules()->index(catchAllRow(), 0).data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::white));

    // The combo opens on the fallback's current value, "don't track", so one key up reaches
    // "track".
    auto* choice = qobject_cast<QComboBox*>(openEditor(catchAllRow(), 2));
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->currentText(), dontTrackText());
    QTest::keyClick(choice, Qt::Key_Up); // "Track": committed at once
    EXPECT_EQ(cell(catchAllRow(), 2), trackText());
    EXPECT_TRUE(editor.getOptions().getFilterList().isFallbackInclude());
}

// The table translates parts into words: folder "/" reads "In all folders", a name of "*" or an
// empty name reads "all files", and folder "docs" reads "docs/". The vertical header numbers rules
// from 1.
TEST_F(OptionsEditor, RulesShowReadableTextsWhileTheirEditorsShowTheRawParts)
{
    addRule(QStringLiteral("/"), QStringLiteral("*"), true);
    addRule(QStringLiteral("docs"), QString(), false);
    EXPECT_EQ(cell(0, 0), QStringLiteral("In all folders"));
    EXPECT_EQ(cell(0, 1), QStringLiteral("all files"));
    EXPECT_EQ(cell(1, 0), QStringLiteral("docs/"));
    EXPECT_EQ(cell(1, 1), QStringLiteral("all files"));
    EXPECT_EQ(rules()->headerData(0, Qt::Vertical).toInt(), 1);
    EXPECT_EQ(rules()->headerData(1, Qt::Vertical).toInt(), 2);

    auto* path = qobject_cast<QLineEdit*>(openEditor(0, 0));
    ASSERT_NE(path, nullptr);
    // The folder editor holds the stored part, empty here although "/" was typed.
    EXPECT_EQ(path->text(), QString());
    QTest::keyClick(path, Qt::Key_Escape);
    auto* name = qobject_cast<QLineEdit*>(openEditor(0, 1));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), QStringLiteral("*"));
    QTest::keyClick(name, Qt::Key_Escape);
    auto* action = qobject_cast<QComboBox*>(openEditor(1, 2));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->currentText(), dontTrackText());
    QTest::keyClick(action, Qt::Key_Escape);
}

// Four inputs are refused: both empty, blanks only, a slash in the name, or a wildcard in the
// folder. None adds a row or marks a change. A name equal to a held one adds no row, yet marks the
// editor modified.
TEST_F(OptionsEditor, RefusedRulesChangeNothingWhileADuplicateCountsAsAChange)
{
    editor.setOptions(optionsWith({{L"", L"*.tmp", false}}));
    const struct {
        const char* name;
        QString folder;
        QString fileName;
    } refused[] = {
        {"both fields empty", QString(), QString()},
        {"blanks only", QStringLiteral("  "), QStringLiteral(" ")},
        {"separator in the name", QString(), QStringLiteral("a/b.txt")},
        {"wildcard in the folder", QStringLiteral("do*s"), QStringLiteral("a.txt")},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        addRule(r.folder, r.fileName, true);
        EXPECT_EQ(names(), std::vector<QString>{QStringLiteral("*.tmp -")});
        EXPECT_FALSE(editor.isModified());
        EXPECT_EQ(nameField->text(), r.fileName); // the fields keep what was typed
    }

    addRule(QString(), QStringLiteral("*.tmp"), true); // equal to the held rule, whatever its action
    EXPECT_EQ(names(), std::vector<QString>{QStringLiteral("*.tmp -")});
    EXPECT_TRUE(editor.isModified());

    addRule(QStringLiteral("  "), QStringLiteral("  notes.txt  "), true); // blanks around are dropped
    EXPECT_EQ(names(), (std::vector<QString>{QStringLiteral("*.tmp -"), QStringLiteral("notes.txt +")}));
}

// Return in the folder field adds nothing; the folder text stays, so Return in the name field then
// adds a rule with folder "build".
TEST_F(OptionsEditor, ReturnInTheNameFieldAddsTheRuleButNotInTheFolderField)
{
    chxtest::typeInto(pathField, QStringLiteral("build"));
    chxtest::pressReturn(pathField);
    // The catch-all still sits at row 0, so no rule was added.
    EXPECT_EQ(catchAllRow(), 0);
    chxtest::typeInto(nameField, QStringLiteral("*.o"));
    chxtest::pressReturn(nameField);
    EXPECT_EQ(names(), std::vector<QString>{QStringLiteral("*.o +")});
    EXPECT_EQ(cell(0, 0), QStringLiteral("build/"));
}

// Up is off with nothing selected and on for row 0 even though it cannot move it. Moves that
// change nothing leave the editor unmodified. The selection follows the moved rule, and the
// returned options keep the new order.
TEST_F(OptionsEditor, MovesStopAtTheEndsAndKeepTheMovedRuleSelected)
{
    editor.setOptions(optionsWith({{L"", L"a", false}, {L"", L"b", true}, {L"", L"c", false}}));
    EXPECT_FALSE(upButton->isEnabled());

    selectRow(0);
    EXPECT_TRUE(upButton->isEnabled());
    EXPECT_TRUE(removeButton->isEnabled());
    chxtest::click(upButton);
    EXPECT_EQ(names(), (std::vector<QString>{QStringLiteral("a -"), QStringLiteral("b +"), QStringLiteral("c -")}));
    EXPECT_EQ(selectedRow(), 0);
    // Moving the top rule up left the order as loaded, so nothing counts as changed.
    EXPECT_FALSE(editor.isModified());

    chxtest::click(downButton);
    // Two moves take "a" from row 0 to row 2, the last rule row.
    chxtest::click(downButton);
    EXPECT_EQ(names(), (std::vector<QString>{QStringLiteral("b +"), QStringLiteral("c -"), QStringLiteral("a -")}));
    EXPECT_EQ(selectedRow(), 2);
    chxtest::click(downButton); // never into the catch-all row
    EXPECT_EQ(names(), (std::vector<QString>{QStringLiteral("b +"), QStringLiteral("c -"), QStringLiteral("a -")}));
    EXPECT_EQ(selectedRow(), 2);

    chxtest::click(upButton);
    EXPECT_EQ(names(), (std::vector<QString>{QStringLiteral("b +"), QStringLiteral("a -"), QStringLiteral("c -")}));
    EXPECT_EQ(selectedRow(), 1);
    EXPECT_TRUE(editor.isModified());
    EXPECT_EQ(patternsOf(editor.getOptions()), (std::vector<std::wstring>{L"b +", L"a -", L"c -"}));
}

// After an edit, rows 0 and 2 both have the name "*.tmp". Removing the selected row 2 must drop
// that row, keeping row 0 with its exclude action, so removal goes by row, not by an equal rule.
TEST_F(OptionsEditor, RemovingARuleEditedIntoADuplicateRemovesThatRowNotTheEqualOneAbove)
{
    editor.setOptions(optionsWith({{L"", L"*.tmp", false}, {L"", L"*.doc", true}, {L"", L"*.txt", true}}));
    auto* name = qobject_cast<QLineEdit*>(openEditor(2, 1));
    ASSERT_NE(name, nullptr);
    chxtest::typeInto(name, QStringLiteral("*.tmp"));
    chxtest::pressReturn(name);
    // The edit reaches the model through the event loop, so the test waits until the cell shows
    // the new name.
    ASSERT_TRUE(chxtest::waitForGui([&] { return cell(2, 1) == QStringLiteral("*.tmp"); }));

    selectRow(2);
    ASSERT_EQ(selectedRow(), 2);
    chxtest::click(removeButton);
    EXPECT_EQ(names(), (std::vector<QString>{QStringLiteral("*.tmp -"), QStringLiteral("*.doc +")}));
    EXPECT_EQ(patternsOf(editor.getOptions()), (std::vector<std::wstring>{L"*.tmp -", L"*.doc +"}));
    // The removed row took the selection with it, so nothing is left for remove to act on.
    EXPECT_FALSE(removeButton->isEnabled());
}

// Moving the only rule's action down turns it from track to don't track at once. With exclude
// rules alone, the catch-all flips to track.
TEST_F(OptionsEditor, ChangingARulesActionCommitsAtOnceAndUpdatesTheFallback)
{
    editor.setOptions(optionsWith({{L"", L"*.doc", true}}));
    // Row 1 is the catch-all, which is "don't track" while an include rule exists.
    EXPECT_EQ(cell(1, 2), dontTrackText());
    auto* choice = qobject_cast<QComboBox*>(openEditor(0, 2));
    ASSERT_NE(choice, nullptr);
    EXPECT_FALSE(editor.isModified()); // opening the editor chose nothing
    QTest::keyClick(choice, Qt::Key_Down);
    EXPECT_EQ(cell(0, 2), dontTrackText());
    EXPECT_EQ(cell(1, 2), trackText()); // exclude rules only: the fallback includes
    EXPECT_TRUE(editor.isModified());
}

// Checking the box back to the loaded value clears the modified state again, and the returned
// options follow the box each time.
TEST_F(OptionsEditor, TheSubFolderBoxCountsAsAChangeOnlyWhenItDiffers)
{
    editor.setOptions(optionsWith({}));
    EXPECT_TRUE(subFolders->isChecked());
    chxtest::clickCheckBox(subFolders);
    EXPECT_TRUE(editor.isModified());
    EXPECT_FALSE(editor.getOptions().getFilterList().isTrackRecursively());
    chxtest::clickCheckBox(subFolders);
    EXPECT_FALSE(editor.isModified());
    EXPECT_TRUE(editor.getOptions().getFilterList().isTrackRecursively());
}

TEST_F(OptionsEditor, TheOptionsHandedBackKeepTheHiddenFilesFlag)
{
    editor.setOptions(optionsWith({{L"", L"*.tmp", false}}, true));
    addRule(QStringLiteral("src"), QStringLiteral("*.c"), true);
    const TrackingOptions result = editor.getOptions();
    EXPECT_TRUE(result.getFilterList().isTrackHiddenFiles());
    EXPECT_EQ(patternsOf(result), (std::vector<std::wstring>{L"*.tmp -", L"/src/*.c +"}));
    EXPECT_TRUE(result.getFilterList().isFallbackSelectable());
}

// Used without a view. Writes to the catch-all row (row 1) or to a column past the last (3) return
// false and leave the model unmodified. A rule's name cell takes new text, shows it raw and marks
// a change.
TEST(FilterTableViewModel, TheCatchAllRowHasNoRuleToEdit)
{
    FilterTableViewModel model;
    model.setFilterList(optionsWith({{L"", L"*.tmp", false}}).getFilterList());
    EXPECT_FALSE(model.setData(model.index(1, 0), QStringLiteral("docs")));
    EXPECT_FALSE(model.setData(model.index(1, 1), QStringLiteral("*.txt")));
    EXPECT_FALSE(model.setData(model.index(0, 3), QStringLiteral("x")));
    EXPECT_FALSE(model.isModified());
    EXPECT_TRUE(model.setData(model.index(0, 1), QStringLiteral("*.bak")));
    EXPECT_EQ(model.index(0, 1).data().toString(), QStringLiteral("*.bak"));
    EXPECT_TRUE(model.isModified());
}

} // namespace
