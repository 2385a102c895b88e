/*
 * Reads and writes the main window's kept placement as one text value, "x,y,width,height" with an
 * optional ",maximized" behind. Reading looks in Lookglass's own file first and then in the
 * settings file, while writing goes only to Lookglass's own file, so once a placement is written
 * there it wins over an older one.
 */
#include "lookglass/mainwindow/WindowPlacement.h"

#include "platform/base/SettingsFile.h"

#include "zbcommon/Logger.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <string>

namespace {

constexpr const char* SETTING = "windowgeometry";
constexpr const char* MAXIMIZED = "maximized";

// Returns the first value found, trying the own file before the settings file; a file that cannot
// be opened or holds no value is passed over.
std::optional<std::string> keptText()
{
    for (const std::filesystem::path& file : {windowPlacementFilePath(), platform::settingsFilePath()}) {
        const std::optional<platform::SettingsKey> key = platform::SettingsKey::open(file);
        if (std::optional<std::string> text = key ? key->readText(SETTING) : std::nullopt)
            return text;
    }
    return std::nullopt;
}

std::optional<int> numberOf(const QString& text)
{
    bool valid = false;
    // Trims first, so " 20" counts as 20; text such as "20px" leaves valid false.
    const int number = text.trimmed().toInt(&valid);
    return valid ? std::optional<int>(number) : std::nullopt;
}

} // namespace

std::filesystem::path windowPlacementFilePath()
{
    const std::filesystem::path settings = platform::settingsFilePath();
    // An empty settings path stays empty; otherwise the file sits in the same folder as the
    // settings file.
    return settings.empty() ? settings : settings.parent_path() / "Lookglass.conf";
}

std::optional<WindowPlacement> readWindowPlacement()
{
    const std::optional<std::string> text = keptText();
    if (!text)
        return std::nullopt;
    const QStringList parts = QString::fromStdString(*text).split(QLatin1Char(','));
    // Accepts exactly four fields, or five whose last is "maximized" with spaces allowed around
    // it; "10,20,800,600,maximized" passes, "10,20,800,600,max" does not.
    if (parts.size() != 4 && !(parts.size() == 5 && parts[4].trimmed() == QLatin1String(MAXIMIZED)))
        return std::nullopt;
    int numbers[4] = {};
    for (int i = 0; i < 4; ++i) {
        const std::optional<int> number = numberOf(parts[i]);
        if (!number)
            return std::nullopt;
        numbers[i] = *number;
    }
    // x and y may be zero or negative, but a zero or negative width or height rejects the whole
    // value.
    if (numbers[2] <= 0 || numbers[3] <= 0)
        return std::nullopt;
    // The only fifth field that gets here is "maximized", so the field count alone sets the flag.
    return WindowPlacement{QRect(numbers[0], numbers[1], numbers[2], numbers[3]), parts.size() == 5};
}

void writeWindowPlacement(const WindowPlacement& placement)
{
    const QRect& rect = placement.geometry;
    QString text = QStringLiteral("%1,%2,%3,%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
    if (placement.maximized)
        text += QLatin1Char(',') + QLatin1String(MAXIMIZED);
    try {
        platform::writeSettingText(SETTING, text.toStdString(), windowPlacementFilePath());
    } catch (const std::exception& error) {
        Logger::getInstance()->errorf(L"ZBMainWindow::closeEvent", L"Cannot keep the window's place: %s",
                                      QString::fromLocal8Bit(error.what()).toStdWString().c_str());
    }
}
