// The shared driver of modal boxes, on the boxes the programs show.
#include "ModalBoxDriver.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// QMessageBox::question blocks until it is answered, so the button to press is queued on the
// driver first. The driver then keeps a record of the box it met: its class, title, text and
// button labels in the order shown.
TEST(ModalBoxDriver, RecordsAQuestionAndPressesTheNamedButton)
{
    chxtest::ModalBoxDriver boxes;
    boxes.press(QStringLiteral("No"));
    const auto answer = QMessageBox::question(nullptr, QStringLiteral("Chronodex"), QStringLiteral("Stop tracking?"),
                                              QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(answer, QMessageBox::No);
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_EQ(boxes.seen()[0].className, QStringLiteral("QMessageBox"));
    EXPECT_EQ(boxes.seen()[0].title, QStringLiteral("Chronodex"));
    EXPECT_EQ(boxes.seen()[0].text, QStringLiteral("Stop tracking?"));
    EXPECT_EQ(boxes.seen()[0].buttons, QStringList({QStringLiteral("Yes"), QStringLiteral("No")}));
    // One press was queued and one box was answered, so none is left waiting.
    EXPECT_EQ(boxes.pendingPresses(), 0);
}

// Queued presses are used in order. "OK" answers the warning box. "Cancel" answers the plain
// QDialog built below, which the driver handles as well although it is no QMessageBox.
TEST(ModalBoxDriver, AnswersSuccessiveBoxesInOrder)
{
    chxtest::ModalBoxDriver boxes;
    boxes.press(QStringLiteral("OK"));
    boxes.press(QStringLiteral("Cancel"));
    QMessageBox::warning(nullptr, QStringLiteral("first"), QStringLiteral("one"));

    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("second"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Tag name:")));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Cancel emits rejected, which is connected to reject, so exec returns Rejected.
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);

    ASSERT_EQ(boxes.seen().size(), 2);
    EXPECT_EQ(boxes.seen()[1].title, QStringLiteral("second"));
    // For a plain dialog the recorded text is that of its label.
    EXPECT_EQ(boxes.seen()[1].text, QStringLiteral("Tag name:"));
    EXPECT_TRUE(boxes.seen()[1].buttons.contains(QStringLiteral("Cancel")));
}

} // namespace
