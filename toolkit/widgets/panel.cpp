/*
 * Puts one framed inner widget into a layout without margins and the caller's content into that
 * widget's own layout, so the style sheet's frame surrounds the content.
 */
#include "toolkit/widgets/panel.h"

#include <QVBoxLayout>

#include "toolkit/widgets/art.h"

namespace zev
{
panel::panel(bool topless, QWidget* parent) : QWidget(parent)
{
    load_art();
    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    inner = new QWidget(this);
    const QString suffix = topless ? QStringLiteral("_topless") : QString();
    inner->setObjectName(QStringLiteral("zev--panel") + suffix);
    // The one arg fills both %1: a topless panel gets the rule #zev--panel_topless and the picture
    // border_topless.png.
    setStyleSheet(QStringLiteral("#zev--panel%1 {border-style:solid; border-width:3px; "
                                 "border-image:url(:/gui/panel/border%1.png) 3 stretch;}")
                      .arg(suffix));
    inner_layout = new QVBoxLayout(inner);
    inner_layout->setSpacing(0);
    inner_layout->setContentsMargins(3, topless ? 0 : 3, 3, 3);
    outer->addWidget(inner, 1);
}

panel::panel(QWidget* content, bool topless, QWidget* parent) : panel(topless, parent)
{
    set_content(content);
}

void panel::set_content(QWidget* content)
{
    // Adds below what is already there; earlier content is not replaced.
    inner_layout->addWidget(content, 1);
}
}  // namespace zev
