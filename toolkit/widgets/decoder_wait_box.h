// The box the GUI thread shows when a picture has kept its decoder about a
// second: which picture, how long so far, and a Cancel that ends that
// decoder (decoder_client.h); for a write of the user's file (its wait's
// purpose), which file is written and a Cancel that stops that save. It
// stands clear of a dialog on screen (a folder run's progress), never over it. It is modal to the application while shown;
// with a message-box responder installed it is handed to the responder
// instead, once, and a Cancel answer cancels. A write's box is left to its
// write by a program that ends unattended. The quit key pressed in the box
// goes to the window's own quit shortcut. When it goes, the window it
// stood over has the keyboard again.
#pragma once

#include <memory>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "toolkit/image/decoder_client.h"

namespace zev
{
class message_box;

class decoder_wait_box : public decoder::wait_display
{
public:
    explicit decoder_wait_box(const QString& name);
    ~decoder_wait_box() override;

    bool update(int seconds_waited) override;
    bool takes_input() const override;

    // The maker the application installs (decoder::set_wait_display).
    static std::unique_ptr<decoder::wait_display> make(const QString& name);

private:
    QString text(int seconds_waited) const;
    void stand_clear_of_dialog();

    // A write's box ("Saving", its name the sentence of what is written)
    // rather than a read's ("Opening", its name a file).
    const bool writing;
    const QString file_name;
    // The window the box stands over, which has the keyboard back when the box goes.
    const QPointer<QWidget> over;
    std::unique_ptr<message_box> box;
    bool cancelled = false;
};
}  // namespace zev
