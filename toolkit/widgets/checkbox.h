// The dark check boxes. zev::checkbox draws its indicator from the art bundle
// (or as a coloured square); zev::checkbox_flat paints an image of its own
// over the box.
#pragma once

#include <QCheckBox>
#include <QColor>
#include <QImage>

namespace zev
{
class checkbox : public QCheckBox
{
    Q_OBJECT

public:
    checkbox(const QString& text = QString(), QWidget* parent = nullptr, bool checked = false);

    // Builds the whole sheet: spacing between indicator and text, the text
    // colour and the indicator: the art images when neither an indicator
    // colour (fully transparent black stands for none) nor images are given,
    // a coloured square for a colour, or the given images.
    void set_style(int spacing, const QColor& indicator_colour, const QString& checked_image,
                   const QString& unchecked_image, const QColor& text_colour);
};

class checkbox_flat : public checkbox
{
    Q_OBJECT

public:
    using checkbox::checkbox;

    QImage checked_image;
    QImage unchecked_image;
    QImage disabled_image;

protected:
    void paintEvent(QPaintEvent* event) override;
};
}  // namespace zev
