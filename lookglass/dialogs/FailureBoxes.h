#pragma once

#include "zbcommon/ErrorData.h"

class QString;
class QWidget;

// The two warning boxes of a failed core-server call, titled "Chronodex" with one Ok button.

// "Sorry, but I was unable to complete the operation."; the parent may be null.
void showOperationFailed(QWidget* parent);
// The same box with the reason on a line of its own below the sorry text.
void showOperationFailed(QWidget* parent, const QString& reason);

// Nothing for code 0; otherwise the core server's message (its translation where one exists),
// or the sorry text when the message is empty. The message is shown as plain text.
void showResultError(const ErrorData& result, QWidget* parent);

// A warning titled "Chronodex" with one Ok button whose text is never read as markup (it may
// hold file names or the core server's texts).
void showPlainWarning(QWidget* parent, const QString& text);
