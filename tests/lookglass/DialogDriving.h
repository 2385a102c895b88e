#pragma once

#include "WidgetDriving.h"

#include <QDialog>
#include <QTimer>

#include <functional>

namespace chxtest {

// Runs a dialog as its caller does (exec, or the dialog's own way of running) while `user`
// works it with mouse and keys once it shows; `user` ends by closing it. A dialog the steps
// leave open is rejected and the test fails, so a mistake never hangs the suite.
inline int runDialog(QDialog& dialog, const std::function<void()>& user,
                     const std::function<int()>& run = nullptr)
{
    bool worked = false;
    QTimer::singleShot(0, &dialog, [&] {
        if (waitForGui([&] { return dialog.isVisible(); }))
            user();
        worked = true;
        if (dialog.isVisible()) {
            ADD_FAILURE() << "the steps left \"" << dialog.windowTitle().toStdString() << "\" open";
            dialog.reject();
        }
    });
    const int result = run ? run() : dialog.exec();
    EXPECT_TRUE(worked);
    return result;
}

} // namespace chxtest
