// A widget library's class as the reach check reads it: a class with a base.
class QLineEdit;
namespace zev
{
class lineedit : public QLineEdit
{
};
}  // namespace zev
