// A panel as the reach check reads it: its widgets are the pointers declared "= nullptr".
class QCheckBox;
namespace vel
{
class mask_panel
{
public:
    bool tool_ticked() const;
    QCheckBox* tool_box() const { return cb_tool; }
    QCheckBox* cb_tool = nullptr;
};
}  // namespace vel
