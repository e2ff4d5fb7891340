// A panel as the reach check reads it: its widgets are its members of a
// widget type however they are held, and its getters hand out widgets of any
// widget type, in whatever the return type wraps them.
class QCheckBox;
class QWidget;
class QLineEdit;
class QString;
template <typename T>
class QPointer;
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
    // A container of widgets.
    std::vector<QLineEdit*> fields() const;
    // A return type the compiler works out.
    auto tool_box_again() const { return cb_tool; }
    // A guarded pointer.
    QPointer<QLineEdit> guarded_field() const;
    QCheckBox* cb_tool = nullptr;
    // Widgets held otherwise than by a pointer set to nullptr.
    QLineEdit* braced_field{};
    std::unique_ptr<zev::lineedit> owned_field;
    zev::lineedit held_field;
    QPointer<QCheckBox> guarded_box;
};
}  // namespace vel
