// The dark label: a transparent QLabel whose painting an owner may take over.
#pragma once

#include <functional>

#include <QLabel>

namespace zev
{
class label : public QLabel
{
public:
    explicit label(const QString& text = QString(), QWidget* parent = nullptr);

    // When set, the label paints only what this draws.
    std::function<void(QPainter&)> paint_function;

protected:
    void paintEvent(QPaintEvent* event) override;
};
}  // namespace zev
