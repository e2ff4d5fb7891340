// The ICC profile of the monitor that shows a window, opened with Little CMS,
// and a signal when the window has moved to a screen whose profile differs.
// Profiles are compared by a digest of their bytes. Profile handles belong to
// whoever receives them: get_profile and profile return a new handle the
// caller closes; profile_changed hands its handle to the receiver.
#pragma once

#include <memory>

#include <QByteArray>
#include <QObject>
#include <QString>

#include <lcms2.h>

#include "toolkit/files/monitor_profile_source.h"

class QWidget;

namespace zev
{
class monitor_profile_helper : public QObject
{
    Q_OBJECT
public:
    // With no source the platform's is used.
    explicit monitor_profile_helper(std::unique_ptr<monitor_profile_source> source = nullptr);

    // The profile of the monitor showing the window, newly opened, or null.
    // A profile other than the last one found is remembered and sets
    // *changed (when given); a screen without profile sets *changed to
    // whether a profile had been remembered since the last such screen.
    cmsHPROFILE get_profile(QWidget* window, bool* changed = nullptr);
    cmsHPROFILE profile(QWidget* window) { return get_profile(window, nullptr); }

    // Records the window's screen; on a later move to another screen whose
    // profile differs, emits profile_changed (when connected) or closes the
    // profile. The first call only records the screen.
    void update(QWidget* window);

    int screen_number = -1;
    bool changed = false;
    QByteArray profile_digest;  // of the last profile found; empty before any

signals:
    // new_profile: null when the new screen has no profile or it does not open.
    void profile_changed(cmsHPROFILE new_profile, QString profile_description);

private:
    std::unique_ptr<monitor_profile_source> source_;
};

QString icc_profile_manufacturer(cmsHPROFILE profile);
QString icc_profile_model(cmsHPROFILE profile);
// A new built-in sRGB profile; the caller closes it.
cmsHPROFILE icc_profile_srgb();
}  // namespace zev
