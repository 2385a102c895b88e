/*
 * Rejects an invalid date or time, then converts through RevisionDate and turns an HResultError
 * from the conversion into no value.
 */
#include "lookglass/widgets/ChosenRevisionTime.h"

#include "platform/base/HResultError.h"
#include "zbcommon/RevisionDate.h"
#include "zbcommon/TimeUtil.h"

std::optional<std::int64_t> chosenRevisionTime(QDate date, QTime time)
{
    // For example a null QDate from an editor that was never set.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    try {
        return TimeUtil::toRevisionTime(
            RevisionDate(date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second()));
    } catch (const platform::HResultError&) {
        return std::nullopt;
    }
}
