/*
 * Keeps a file in step with where a window's buttons lie on screen. An event filter on the window
 * starts a timer, and the timer's handler gathers the buttons afresh and replaces the file. The
 * gathering holds no state, so it can be called for a root widget without a writer.
 */
#include "src/window/button_map.h"

#include <QAbstractButton>
#include <QEvent>
#include <QSaveFile>
#include <QTimer>
#include <QWidget>

namespace vel
{
namespace
{
class button_map_writer : public QObject
{
public:
    // The window is the parent and deletes the writer with itself, so the reference to it stays
    // valid.
    button_map_writer(QWidget& window, QString path) : QObject(&window), window(window), path(std::move(path))
    {
        // Starting a running timer restarts it, so a burst of moves and resizes ends in one write.
        timer.setSingleShot(true);
        timer.setInterval(0);
        connect(&timer, &QTimer::timeout, this, &button_map_writer::write);
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &window &&
            (event->type() == QEvent::Show || event->type() == QEvent::Move || event->type() == QEvent::Resize))
            timer.start();  // after the layout has settled
        return false;
    }

private:
    void write()
    {
        // QSaveFile writes aside and replaces path on commit, so a reader finds the old map or the
        // new one, not half of one.
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Text))
        {
            file.write(button_map_text(window).toUtf8());
            file.commit();
        }
    }

    QWidget& window;
    const QString path;
    QTimer timer;
};
}  // namespace

QString button_map_text(const QWidget& root)
{
    QString text;
    for (const QAbstractButton* button : root.findChildren<QAbstractButton*>())
    {
        if (!button->isVisible())
            continue;
        QString name = button->objectName();
        // "&Save" is listed as "Save".
        if (name.isEmpty())
            name = button->text().remove(QLatin1Char('&'));
        // Icon buttons are known by their tool tips.
        if (name.isEmpty())
            name = button->toolTip();
        if (name.isEmpty())
            continue;
        const QPoint corner = button->mapToGlobal(QPoint(0, 0));
        text += QStringLiteral("%1\t%2 %3 %4 %5\n")
                    .arg(name)
                    .arg(corner.x())
                    .arg(corner.y())
                    .arg(button->width())
                    .arg(button->height());
    }
    return text;
}

void install_button_map_writer(QWidget& window)
{
    const QString path = qEnvironmentVariable("VELTRIM_BUTTON_MAP");
    if (!path.isEmpty())
        new button_map_writer(window, path);
}
}  // namespace vel
