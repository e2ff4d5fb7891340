/*
 * Styles scroll bars and progress bars in two steps: a fusion style object as the base, then a
 * sheet with the dark colours on top. A widget does not take ownership of the style passed to
 * setStyle(), so each function parents the object to a widget that then deletes it.
 */
#include "toolkit/widgets/dark_bars.h"

#include <QProgressBar>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>

namespace zev
{
void apply_dark_scrollbar_style(QWidget* owner, QScrollBar* vertical, QScrollBar* horizontal)
{
    QStyle* fusion = QStyleFactory::create(QStringLiteral("fusion"));
    // Both bars share this one object, so its parent is the owner of the bars rather than one of
    // them. Each call creates a new object, which lives as long as the owner.
    fusion->setParent(owner);
    vertical->setStyle(fusion);
    // Add-line and sub-line get a height of 0, which removes the arrow buttons; the minimum handle
    // height keeps it easy to grab in long content.
    vertical->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical {    border: none;    background-color:rgb(47,47,47);    width:11px;        margin: 0px "
        "0px 0px 0px;}QScrollBar::handle:vertical {    border: 1px solid black;    border-radius: 5px;    background: "
        "rgb(0,0,0);    min-height: 20px;}QScrollBar::add-line:vertical {    background: black;    height: 0px;    "
        "subcontrol-position: bottom;    subcontrol-origin: margin;}QScrollBar::sub-line:vertical {    background: "
        "black;    height: 0px;    subcontrol-position: top;    subcontrol-origin: margin;}"));
    horizontal->setStyle(fusion);
    // The same rules turned by a quarter: the bar's thickness is its height, and the handle has a
    // minimum width.
    horizontal->setStyleSheet(QStringLiteral(
        "QScrollBar:horizontal {    border: none;    background-color:rgb(47,47,47);    height:11px;        margin: "
        "0px 0px 0px 0px;}QScrollBar::handle:horizontal {    border: 1px solid black;    border-radius: 5px;    "
        "background: rgb(0,0,0);    min-width: 20px;}QScrollBar::add-line:horizontal {    background: black;    "
        "width: 0px;    subcontrol-position: left;    subcontrol-origin: margin;}QScrollBar::sub-line:horizontal {    "
        "background: black;    width: 0px;    subcontrol-position: right;    subcontrol-origin: margin;}"));
}

void apply_dark_progressbar_style(QProgressBar* bar)
{
    QStyle* fusion = QStyleFactory::create(QStringLiteral("fusion"));
    fusion->setParent(bar);
    bar->setStyle(fusion);
    bar->setStyleSheet(QStringLiteral(
        "QProgressBar{    color: rgb(198,213,210);    background-color: rgb(47,47,47);    border: 2px solid "
        "rgb(55,63,61);    border-radius: 4px;    text-align: center;}QProgressBar::chunk{    background-color: "
        "rgb(91,91,91);    width: 5px}"));
}
}  // namespace zev
