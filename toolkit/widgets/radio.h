// The dark radio button, its indicators from the art bundle.
#pragma once

#include <QRadioButton>

namespace zev
{
class radio : public QRadioButton
{
    Q_OBJECT

public:
    explicit radio(const QString& text = QString(), QWidget* parent = nullptr);

    int spacing = 4;  // pixels between indicator and text
};
}  // namespace zev
