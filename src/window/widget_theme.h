// One theme tile of the theme panel: a lookup table and a background image
// saved as a pair, shown as a small preview of the background with buttons to
// apply, update (shown as "Save") and delete it.
#pragma once

#include <functional>

#include <QImage>
#include <QString>
#include <QWidget>

#include "src/window/panel_widgets.h"

namespace zev
{
class button_custom;
class button_dark;
}  // namespace zev

class widget_theme : public QWidget
{
    Q_OBJECT
    friend struct vel::panel_widgets<widget_theme>;

public:
    widget_theme(const QString& background_path, const QString& lut_path);
    // Builds the tile's layout and buttons.
    void init();
    // The preview of a background image (black when there is none or it
    // cannot be read), read through the image model with orientation.
    static QImage preview_of(const QString& background_path);
    // The same through Qt's own reader, without orientation.
    static QImage plain_preview_of(const QString& background_path);
    static QString apply_tip();

    // The tile shows image as its preview.
    void show_preview(const QImage& image);
    // The tile shows no preview, its tooltip and the log saying that the
    // background image did not answer.
    void show_unanswered();
    // What a click on Apply, on "Save" (update) and on Delete runs, in the
    // receiver's thread and for as long as it lives.
    void on_clicks(QObject* receiver, std::function<void()> apply, std::function<void()> update,
                   std::function<void()> remove);

    QImage preview;
    QString background_path;
    QString lut_path;

private:
    // The tile's own: the panel asks on_clicks; tests reach them through
    // panel_widgets.
    zev::button_dark* b_delete = nullptr;
    zev::button_dark* b_update = nullptr;
    zev::button_custom* b_apply = nullptr;
};
