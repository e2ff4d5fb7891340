#include "toolkit/widgets/widget_fold.h"

#include <vector>

#include <QAbstractButton>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include "toolkit/widgets/art.h"
#include "toolkit/widgets/dark_style.h"

namespace zev
{
widget_fold::widget_fold(const QString& title, QAbstractButton* header, int duration_ms, bool start_open,
                         QWidget* parent)
    : QWidget(parent), header(header), duration_ms(duration_ms), start_open(start_open)
{
    load_art();
    setStyleSheet(QStringLiteral("*{color:rgb(150,150,150);}"));
    const bool own_header = header == nullptr;
    if (own_header)
    {
        this->header = new QCheckBox(title, this);
        this->header->setStyleSheet(
            QStringLiteral("QCheckBox{font-size: 16px;}QCheckBox::indicator:unchecked{image:url(:/gui/"
                           "fold_closed.png);}QCheckBox::indicator:checked{image:url(:/gui/fold_open.png);}") +
            QLatin1String(tooltip_rule));
    }
    // The parts are made in place, the area after the heading (Tab goes from
    // one to the other): a styled widget moved under another parent is
    // styled again.
    area.setParent(this);
    this->header->setCheckable(true);
    if (start_open)
        this->header->setChecked(true);

    area.setObjectName(QStringLiteral("zev--widget_fold.scroll"));
    area.setStyleSheet(QStringLiteral("zev--widget_fold.scroll { border: none; }"));
    area.setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    area.setFrameShape(QFrame::NoFrame);
    area.setMinimumHeight(0);
    area.setMaximumHeight(0);

    animations.addAnimation(new QPropertyAnimation(this, "minimumHeight"));
    animations.addAnimation(new QPropertyAnimation(this, "maximumHeight"));
    animations.addAnimation(new QPropertyAnimation(&area, "maximumHeight"));

    auto* main_layout = new QVBoxLayout;
    main_layout->setSpacing(0);
    main_layout->setContentsMargins(0, 0, 0, 0);
    header_row = new QHBoxLayout;
    header_row->setContentsMargins(10, 5, 10, 5);
    header_row->setSpacing(10);
    header_row->addWidget(this->header);
    if (!own_header)
    {
        auto* title_label = new QLabel(title, this);
        title_label->setStyleSheet(QStringLiteral("QLabel{font-size: 16px; }"));
        header_row->addWidget(title_label);
    }
    header_row->addStretch(1);
    main_layout->addLayout(header_row);
    main_layout->addWidget(&area, 1);
    setLayout(main_layout);
    // A heading made outside joins with the layout, after the area.
    QWidget::setTabOrder(this->header, &area);

    connect(this->header, &QAbstractButton::clicked, this, &widget_fold::click_header);
}

widget_fold::~widget_fold()
{
    // The group animates this widget and the area: stop it before they go.
    animations.stop();
}

void widget_fold::click_header(bool checked)
{
    take_heights();
    // A click during the animation reverses the running group.
    animations.setDirection(checked == start_open ? QAbstractAnimation::Backward : QAbstractAnimation::Forward);
    animations.start();
}

namespace
{
// The layout's widgets in its order, those of nested layouts in place.
void collect_laid_out(QLayout* layout, std::vector<QWidget*>& widgets)
{
    for (int index = 0; index < layout->count(); ++index)
    {
        QLayoutItem* item = layout->itemAt(index);
        if (item->widget() != nullptr)
            widgets.push_back(item->widget());
        else if (item->layout() != nullptr)
            collect_laid_out(item->layout(), widgets);
    }
}
}  // namespace

void widget_fold::set_content_layout(QLayout* content_layout)
{
    delete area.layout();
    area.setLayout(content_layout);
    // Tab follows the layout after the area, whether its widgets were made
    // in place (in the order made) or moved in by the layout.
    std::vector<QWidget*> laid_out;
    collect_laid_out(content_layout, laid_out);
    QWidget* previous = &area;
    for (QWidget* widget : laid_out)
        if ((widget->focusPolicy() & Qt::TabFocus) != 0)
        {
            QWidget::setTabOrder(previous, widget);
            previous = widget;
        }

    // The heights wait for the fold's polish (or a toggle before it): the
    // content's widgets are then styled and sized once, in their window. An
    // animation already running (a fold closed before it was filled) takes
    // them now, before its first step.
    heights_owed = true;
    if (testAttribute(Qt::WA_WState_Polished) || animations.state() != QAbstractAnimation::Stopped ||
        heights_at_once)
        take_heights();

    connect(&animations, &QAbstractAnimation::finished, this, [this] {
        if (header->isChecked())
        {
            emit opened();
            emit state_changed(true);
        }
        else
        {
            emit closed();
            emit state_changed(false);
        }
    });
}

void widget_fold::take_heights()
{
    if (!heights_owed)
        return;
    heights_owed = false;
    const int content_height = area.layout()->sizeHint().height();
    const int closed_height = sizeHint().height() - area.maximumHeight();
    const int open_height = closed_height + content_height;
    if (start_open)
    {
        area.setMaximumHeight(content_height);
        setMinimumHeight(open_height);
        setMaximumHeight(open_height);
    }
    for (int index = 0; index < 2; ++index)
    {
        auto* fold_animation = static_cast<QPropertyAnimation*>(animations.animationAt(index));
        fold_animation->setDuration(duration_ms);
        fold_animation->setStartValue(start_open ? open_height : closed_height);
        fold_animation->setEndValue(start_open ? closed_height : open_height);
    }
    auto* area_animation = static_cast<QPropertyAnimation*>(animations.animationAt(2));
    area_animation->setDuration(duration_ms);
    area_animation->setStartValue(start_open ? content_height : 0);
    area_animation->setEndValue(start_open ? 0 : content_height);
}

bool widget_fold::event(QEvent* event)
{
    // Before the style's polish, which leaves the children to ensurePolished:
    // the content's size hints polish them here, as the fold's own would.
    if (event->type() == QEvent::Polish)
        take_heights();
    return QWidget::event(event);
}

void widget_fold::insert_widget(QWidget* widget, int stretch, Qt::Alignment alignment)
{
    header_row->insertWidget(header_row->count() - 1, widget, stretch, alignment);
}

void widget_fold::add_widget(QWidget* widget, int stretch, Qt::Alignment alignment)
{
    header_row->addWidget(widget, stretch, alignment);
}

bool widget_fold::is_closed() const
{
    return !header->isChecked();
}

void widget_fold::set_closed(bool closed)
{
    if (closed && header->isChecked())
        close();
    else if (!closed && !header->isChecked())
        open();
}

void widget_fold::open()
{
    if (header->isChecked())
        return;
    header->setChecked(true);
    click_header(true);
}

void widget_fold::close()
{
    if (!header->isChecked())
        return;
    header->setChecked(false);
    click_header(false);
}

void widget_fold::toggle()
{
    const bool checked = !header->isChecked();
    header->setChecked(checked);
    click_header(checked);
}

void widget_fold::use_arrow_style()
{
    header->setStyleSheet(
        QStringLiteral("QCheckBox{font-size:16px;spacing:7px;}QCheckBox::indicator:unchecked{image:url(:/gui/checkbox/"
                       "icon_arrow_down_2.png);width:14px;height:14px;}QCheckBox::indicator:checked  {image:url(:/gui/"
                       "checkbox/icon_arrow_up_2.png);width:14px;height:14px;}") +
        QLatin1String(tooltip_rule));
}
}  // namespace zev
