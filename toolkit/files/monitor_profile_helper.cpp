/*
 * Finds the ICC profile of the screen a window is on, opens it and reports when a move to another
 * screen brings a different one. update notices the move by comparing screen numbers, then calls
 * get_profile, which fetches the bytes from the source and compares their SHA-256 digest with the
 * remembered one. Since get_profile itself replaces that digest, a direct call also shifts what
 * the next update counts as a change.
 */
#include "toolkit/files/monitor_profile_helper.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QGuiApplication>
#include <QMetaMethod>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "toolkit/image/icc_profile.h"

namespace zev
{
int platform_monitor_profile_source::screen_number(QWidget* window)
{
    QScreen* screen = window != nullptr ? window->screen() : QGuiApplication::primaryScreen();
    return static_cast<int>(QGuiApplication::screens().indexOf(screen));
}

QByteArray platform_monitor_profile_source::profile_bytes(QWidget* window)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return {};
    // A screen that is not in Qt's list has number -1, which becomes 0 and so reads the first
    // monitor's property.
    return x11_root_window_profile(application_x11_display(), std::max(0, screen_number(window)));
}

monitor_profile_helper::monitor_profile_helper(std::unique_ptr<monitor_profile_source> source)
    : source_(source ? std::move(source) : std::make_unique<platform_monitor_profile_source>())
{
}

// When the digest matches, *changed_flag is left untouched, so the caller must set it to false
// beforehand, as update does.
cmsHPROFILE monitor_profile_helper::get_profile(QWidget* window, bool* changed_flag)
{
    const QByteArray bytes = source_->profile_bytes(window);
    if (bytes.isEmpty())
    {
        qDebug() << "Current screen has no ICC profile";
        if (changed_flag != nullptr)
            *changed_flag = changed;
        changed = false;
        return nullptr;
    }
    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    if (digest != profile_digest)
    {
        // Stored before the profile is opened, so bytes that Little CMS rejects still count as a
        // change, with a null result.
        profile_digest = digest;
        changed = true;
        if (changed_flag != nullptr)
            *changed_flag = true;
    }
    qDebug() << "Screen profile is" << digest;
    cmsHPROFILE opened = cmsOpenProfileFromMem(bytes.constData(), static_cast<cmsUInt32Number>(bytes.size()));
    if (opened == nullptr)
        qDebug() << "cmsOpenProfileFromMem failed";
    return opened;
}

void monitor_profile_helper::update(QWidget* window)
{
    const int number = source_->screen_number(window);
    if (screen_number == -1)
    {
        screen_number = number;
        return;
    }
    if (number == screen_number)
        return;
    screen_number = number;
    bool local_changed = false;
    cmsHPROFILE new_profile = get_profile(window, &local_changed);
    // The connection is checked first because the receiver closes the handle; with no receiver it
    // has to be closed below or it would leak.
    if (local_changed && isSignalConnected(QMetaMethod::fromSignal(&monitor_profile_helper::profile_changed)))
    {
        emit profile_changed(new_profile, icc_profile_info(new_profile, cmsInfoDescription));
        return;
    }
    qDebug() << "Profile not changed or nobody cares about it...";
    if (new_profile != nullptr)
        cmsCloseProfile(new_profile);
}

QString icc_profile_manufacturer(cmsHPROFILE profile)
{
    return icc_profile_info(profile, cmsInfoManufacturer);
}

QString icc_profile_model(cmsHPROFILE profile)
{
    return icc_profile_info(profile, cmsInfoModel);
}

cmsHPROFILE icc_profile_srgb()
{
    return cmsCreate_sRGBProfile();
}
}  // namespace zev
