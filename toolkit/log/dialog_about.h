// The toolkit's about dialog: a logo header, the version with the build's
// bitness, a link to the maker's web site, a link to the library credits and
// the build revision. Owners may append their own rows to main_layout.
// It has no button of its own: Esc closes it (the dialog's own key), which
// on an X server without a window manager, where no title bar offers a
// close, is the only way to close it; keep that key working.
#pragma once

#include <functional>

#include <QDialog>
#include <QImage>
#include <QSize>

class QVBoxLayout;

namespace zev
{
// The logo's size: the image fitted, keeping its aspect ratio, into a box of
// width 999999 and height logo_height - logo_margin. An empty image (or one
// without height) gets no size.
QSize about_logo_size(const QImage& logo, int logo_height, int logo_margin);

class dialog_about : public QDialog
{
    Q_OBJECT

public:
    dialog_about(QWidget* parent, bool unused, const QString& header_style_sheet, int logo_height, int logo_margin);

    // The credits link opens the library credits with Qt, with ExifTool when
    // with_exiftool, with FreeImage and Little CMS when with_image_libraries.
    void default_3rdparty_libs(bool with_exiftool, bool with_image_libraries);

    QVBoxLayout* main_layout;
    std::function<void(QWidget*)> credits_callback;
};
}  // namespace zev
