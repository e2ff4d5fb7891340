// One tile of the thumbnail strip: the photo's name, dots for its AI mask and
// shadow, the preview of its cut-out, and a click that opens the photo.
#pragma once

#include <QPushButton>
#include <QString>

namespace zev
{
class label;
}

class widget_thumbnail : public QPushButton
{
    Q_OBJECT

public:
    // Reads the flags from the photo's side file (through the window's cache
    // of side-file summaries).
    widget_thumbnail(const QString& photo_path, const QString& mask_path, QWidget* parent);

    zev::label* label = nullptr;
    QString photo_path;
    QString mask_path;
    bool ai_mask_present = false;
    bool ai_shadow_present = false;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void clicked_handler();
};
