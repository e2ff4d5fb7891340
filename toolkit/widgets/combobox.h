// The dark combo box. With ignore_wheel the wheel neither changes the
// selection nor scrolls a surrounding area.
#pragma once

#include <QComboBox>

namespace zev
{
class combobox : public QComboBox
{
    Q_OBJECT

public:
    explicit combobox(bool ignore_wheel = false, QWidget* parent = nullptr);

    bool ignore_wheel = false;

signals:
    // After every mouse release, whether or not the selection changed.
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
};

// The combo-box sheet, also used by the dialogs' combo boxes.
QString combobox_style_sheet();
}  // namespace zev
