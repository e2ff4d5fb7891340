#include "src/window/brush_value_binders.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QtGlobal>

#include "src/document/side_file_keeper.h"
#include "toolkit/widgets/fader.h"

void vel::bind_brush_value_once(side_file_keeper& brushes, const char* name, std::function<void(double value)> apply)
{
    if (brushes.brush_value_bindings.count(name) == 0)
        brushes.bind_brush_value(name, nullptr, std::move(apply));
}

void vel::bind_brush_value_once(side_file_keeper& brushes, const edit_member& member,
                                std::function<void(double value)> apply)
{
    if (const char* name = record_name_of(member))
        bind_brush_value_once(brushes, name, std::move(apply));
}

void vel::bind_brush_fader(side_file_keeper& brushes, const edit_member& member, zev::fader* fader)
{
    if (fader == nullptr)
        return;
    bind_brush_value_once(brushes, member,
                          [fader](double value) { fader->set_value(static_cast<float>(value), true); });
}

void vel::bind_brush_fader_position(side_file_keeper& brushes, const edit_member& member, zev::fader* fader, QLineEdit* field)
{
    if (fader == nullptr)
        return;
    bind_brush_value_once(brushes, member, [fader, field](double value) {
            fader->set_value(static_cast<float>(value), false);
            if (field != nullptr)
                field->setText(QString::number(qRound(value)));
        });
}
