// The tag dialog on the real stand-in core server (and on the fake one where a failure must be
// scripted): what it shows for files and folders, what it sends, and the tags it refuses.
#include "ModalSteps.h"
#include "PageFixtures.h"

#include "DialogDriving.h"

#include "lookglass/dialogs/TagDialogWidget.h"

#include "zbcommon/RepositoryBrowserDelegate.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

namespace fs = std::filesystem;
using chxtest::FakeValue;
using chxtest::formChild;

// The failure code scripted for the fake server's getRevisionInfo call in
// AFailedRevisionQueryKeepsTheFormTextsAndOkStillTags; no other test uses it.
constexpr platform::HRESULT TAG_FAILURE = platform::hresult(0x80070005);

// Tests compare the form's shown texts through this, finding each label by its object name in the
// dialog's form.
QString labelText(QDialog& dialog, const char* name) { return formChild<QLabel>(&dialog, name)->text(); }

// Types the tag and presses Ok.
void tagWith(QDialog& dialog, const QString& text)
{
    // The field is filled before Ok is pressed, so the press sends this text; the empty-text test
    // passes QString() here and expects an empty tag to reach the server.
    chxtest::typeInto(formChild<QLineEdit>(&dialog, "tagEdit"), text);
    chxtest::click(formChild<QPushButton>(&dialog, "okButton"));
}

// Each test on the real core server starts with the folder "docs" tracked, holding the one file
// a.txt that track() writes.
class TagDialogTest : public chxtest::OnTheCoreServer {
protected:
    // The job id track() returns is not needed; the folder only has to be tracked before any
    // dialog is built.
    TagDialogTest() { track("docs"); }

    // Locations are relative to the docs folder; an empty relative path appends only a separator
    // (std::filesystem append), so it names the folder itself, as AFolderIsNamedAsSuch needs.
    FileLocation location(const std::string& relative) const { return FileLocation(chxtest::wide(folderOf("docs") / relative)); }
    // Tags are read back from the repository rather than from the dialog, so a test sees what the
    // core server stored; only the names are kept, in the order getTags gives them.
    std::vector<std::wstring> tagsOf(const std::string& relative)
    {
        RepositoryBrowserDelegate browser;
        const TrackedObjectRecord object = browser.getTrackedObject(location(relative));
        std::vector<RevisionTag> tags;
        browser.getTags(object, tags);
        std::vector<std::wstring> texts;
        for (const RevisionTag& tag : tags)
            texts.push_back(tag.name);
        return texts;
    }
};

TEST_F(TagDialogTest, AFileIsTaggedWithTheTextEntered)
{
    TagDialogWidget dialog(location("a.txt"));
    ASSERT_TRUE(dialog.canTag());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Tag files - Chronodex"));
    EXPECT_EQ(labelText(dialog, "beginLabel"), QStringLiteral("Tag the file"));
    const QString revision = labelText(dialog, "revisionLabel");
    // The middle of the revision label holds a change date that differs from run to run, so only
    // its start and end are compared.
    EXPECT_TRUE(revision.startsWith(QStringLiteral("a.txt changed on "))) << revision.toStdString();
    EXPECT_TRUE(revision.endsWith(QStringLiteral(" (current version)"))) << revision.toStdString();

    // The lambda types the tag and presses Ok while the dialog runs; the returned code must be
    // Accepted.
    const int result = chxtest::runDialog(dialog, [&] { tagWith(dialog, QStringLiteral("Presentation as sent")); });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(tagsOf("a.txt"), std::vector<std::wstring>{L"Presentation as sent"});
}

TEST_F(TagDialogTest, AFolderIsNamedAsSuch)
{
    TagDialogWidget dialog(location(""));
    ASSERT_TRUE(dialog.canTag());
    EXPECT_EQ(labelText(dialog, "beginLabel"), QStringLiteral("Tag the folder and containing files"));
    EXPECT_EQ(chxtest::runDialog(dialog, [&] { chxtest::click(formChild<QPushButton>(&dialog, "cancelButton")); }),
              QDialog::Rejected);
}

// The first tag is refused with a box naming "<>"; ModalSteps presses OK on it, the dialog stays
// open, and the second tag is accepted and stored.
TEST_F(TagDialogTest, ATagTheCoreServerCannotCodeIsRefusedAndTheDialogStaysForAnother)
{
    TagDialogWidget dialog(location("a.txt"));
    chxtest::ModalSteps modals;
    // The tag dialog is itself modal; without this, ModalSteps would take it as the widget for the
    // planned OK step.
    modals.ignore(&dialog);
    modals.press(QStringLiteral("OK"));
    const int result = chxtest::runDialog(dialog, [&] {
        tagWith(dialog, QStringLiteral("draft<>final"));
        // Still visible after the refusal, so the second tagWith acts on the same open dialog.
        EXPECT_TRUE(dialog.isVisible());
        tagWith(dialog, QStringLiteral("draft, final"));
    });
    EXPECT_EQ(result, QDialog::Accepted);
    // Exactly one box, the refusal: the accepted second tag opens none.
    ASSERT_EQ(modals.seen().size(), 1);
    EXPECT_EQ(modals.seen()[0].title, QStringLiteral("Chronodex"));
    EXPECT_TRUE(modals.seen()[0].text.contains(QStringLiteral("\"<>\"")));
    EXPECT_EQ(tagsOf("a.txt"), std::vector<std::wstring>{L"draft, final"});
}

TEST_F(TagDialogTest, APathOutsideEveryTrackedFolderShowsNoDialog)
{
    TagDialogWidget dialog(FileLocation(chxtest::wide(environment.root() / "elsewhere.txt")));
    EXPECT_FALSE(dialog.canTag());
    bool shown = false;
    // The callback has the dialog as context, so it is dropped if the dialog is destroyed first;
    // when an event loop runs it, it records whether the dialog was visible at that moment.
    QTimer::singleShot(0, &dialog, [&] { shown = dialog.isVisible(); });
    // With canTag false, exec returns Rejected without any user action and without the dialog
    // being shown.
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_FALSE(shown);
    EXPECT_FALSE(dialog.isVisible());
}

// The fake answers let the dialog build for /docs/a.txt without a real repository; each test adds
// the answers or failures it needs before building its dialog.
class TagDialogOnTheFakeTest : public chxtest::OnTheFakeCoreServer {
protected:
    TagDialogOnTheFakeTest()
    {
        core.answer("getTrackedObject", {FakeValue::list({"/docs/a.txt", "file:///repo/docs/a.txt",
                                                          FakeValue::list({0, 0, 1, "", "", "", ""})})});
        core.answer("getRevisionInfo",
                    {FakeValue::list({FakeValue::list({4, 1700000000, 0, "ann", "1:modified", "", ""})}), 1});
    }
};

TEST_F(TagDialogOnTheFakeTest, ARefusedTagIsReportedAndTheDialogClosesAnEmptyTextIsSentAsIs)
{
    // The test expects this answer to be reported as a refusal with the sorry text.
    core.answer("addTag", {0});
    TagDialogWidget dialog(FileLocation(L"/docs/a.txt"));
    chxtest::ModalSteps modals;
    modals.ignore(&dialog);
    modals.press(QStringLiteral("OK"));
    // After the refusal box is closed, the dialog still ends as Accepted.
    EXPECT_EQ(chxtest::runDialog(dialog, [&] { tagWith(dialog, QString()); }), QDialog::Accepted);
    ASSERT_EQ(modals.seen().size(), 1);
    EXPECT_EQ(modals.seen()[0].text, QStringLiteral("Sorry, but I was unable to complete the operation."));
    ASSERT_EQ(core.callsOf("addTag").size(), 1u);
    // The tag text is the second argument; an empty one reaches the server unchanged rather than
    // being refused in the dialog.
    EXPECT_EQ(core.callsOf("addTag")[0].args[1], FakeValue(""));
}

TEST_F(TagDialogOnTheFakeTest, AFailedRevisionQueryKeepsTheFormTextsAndOkStillTags)
{
    // With the revision query failing, the labels keep the form's initial texts: "file/dir from
    // date" is the revision label's initial text.
    core.fail("getRevisionInfo", TAG_FAILURE);
    core.answer("addTag", {1});
    TagDialogWidget dialog(FileLocation(L"/docs/a.txt"));
    ASSERT_TRUE(dialog.canTag());
    EXPECT_EQ(labelText(dialog, "beginLabel"), QStringLiteral("Tag the file"));
    EXPECT_EQ(labelText(dialog, "revisionLabel"), QStringLiteral("file/dir from date"));
    EXPECT_EQ(chxtest::runDialog(dialog, [&] { tagWith(dialog, QStringLiteral("v1")); }), QDialog::Accepted);
    ASSERT_EQ(core.callsOf("addTag").size(), 1u);
    EXPECT_EQ(core.callsOf("addTag")[0].args[1], FakeValue("v1"));
}

TEST_F(TagDialogOnTheFakeTest, AFileNameIsShownAsTextNotMarkup)
{
    // Answered again for this test with a name holding "&" and "<b>", which a rich-text label
    // would render as markup.
    core.answer("getTrackedObject", {FakeValue::list({"/docs/Tom & <b>Jerry.txt", "file:///repo/docs/Tom & <b>Jerry.txt",
                                                      FakeValue::list({0, 0, 1, "", "", "", ""})})});
    TagDialogWidget dialog(FileLocation(L"/docs/Tom & <b>Jerry.txt"));
    ASSERT_TRUE(dialog.canTag());
    auto* label = formChild<QLabel>(&dialog, "revisionLabel");
    // PlainText makes the label show the name literally; startsWith then checks that the
    // characters arrive unescaped.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_TRUE(label->text().startsWith(QStringLiteral("Tom & <b>Jerry.txt changed on "))) << label->text().toStdString();
}

TEST_F(TagDialogOnTheFakeTest, CancelSendsNothing)
{
    TagDialogWidget dialog(FileLocation(L"/docs/a.txt"));
    EXPECT_EQ(chxtest::runDialog(dialog, [&] { chxtest::click(formChild<QPushButton>(&dialog, "cancelButton")); }),
              QDialog::Rejected);
    // Cancel must not call addTag at all.
    EXPECT_TRUE(core.callsOf("addTag").empty());
}

} // namespace
