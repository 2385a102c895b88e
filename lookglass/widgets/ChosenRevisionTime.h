#pragma once

#include <QDate>
#include <QTime>

#include <cstdint>
#include <optional>

// The revision time of a date and time the user chose in the date selector and the time editor;
// none when the C library cannot represent it (before 1970, or beyond its range). A slot that
// converts the user's choice uses this, so that the conversion's error never leaves the slot.
std::optional<std::int64_t> chosenRevisionTime(QDate date, QTime time);
