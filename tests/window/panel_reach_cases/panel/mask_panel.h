// A panel as the reach check reads it: its widgets are the pointers declared
// "= nullptr", and its getters hand out widgets of any widget type.
class QCheckBox;
class QWidget;
class QLineEdit;
class QString;
namespace zev
{
class lineedit;
}
namespace vel
{
class mask_panel
{
public:
    // Makes the widgets and hands back their frame for the window to place.
    QWidget* build(QWidget* parent);
    bool tool_ticked() const;
    const QString& tool_name() const;
    QCheckBox* tool_box() const { return cb_tool; }
    // A Qt widget type that no widget member has.
    QLineEdit* size_field() const;
    // A widget library's type, const.
    const zev::lineedit* count_field() const;
    // A reference.
    zev::lineedit& name_field() const;
    // Not const, written over three lines.
    zev::lineedit*
    note_field(
        int row);
    QCheckBox* cb_tool = nullptr;
};
}  // namespace vel
