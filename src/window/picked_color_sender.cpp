/*
 * Sends a picked colour on as an asynchronous "SetMetadata" call once it has passed conditions
 * read afresh for that pick. The reply is judged later, in a handler: code 0 ends quietly, and
 * another code is turned into text for the warning box. The object keeps no record of a pick, so
 * several calls may be awaiting their replies at once.
 */
#include "src/window/picked_color_sender.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMap>
#include <QPointer>
#include <QSettings>

#include "src/settings/settings_keys.h"
#include "toolkit/core/named_parameter.h"
#include "toolkit/ipc/ipc_v2.h"
#include "toolkit/ipc/ipc_v2_response.h"

namespace vel
{
// The endpoint and the settings are held by reference and must outlive this object. Either
// callback may be empty: without metadata_switch no pick is sent, without warning a refusal goes
// unshown.
picked_color_sender::picked_color_sender(zev::ipc_v2& endpoint, QSettings& settings,
                                         std::function<bool()> metadata_switch, warning_box warning, QObject* parent)
    : QObject(parent), endpoint(endpoint), settings(settings), metadata_switch(std::move(metadata_switch)),
      warning(std::move(warning))
{
}

QString picked_color_sender::refusal_text(int code)
{
    // Built on the first refusal, in the language of that moment.
    static const QMap<int, QString> texts{
        {1, QCoreApplication::translate("MainWindow", "Metadata variable not found.")},
        {2, QCoreApplication::translate("MainWindow", "Metadata variable not compatible.")},
        {-1, QCoreApplication::translate("MainWindow", "IPC command failed.")},
    };
    // A code outside the table is shown by number: 7 gives "Unknown error (7).".
    return texts.value(code, QCoreApplication::translate("MainWindow", "Unknown error (%1).").arg(code));
}

void picked_color_sender::send_picked_color(const QColor& color)
{
    qDebug() << "Picked color:" << color;
    const bool remote_mode = zev::named_parameter<bool>::get("in_remote_mode", false);
    // The order matters: calling an empty std::function throws, so it is tested first. The option
    // is read only when the switch says yes, hence the log below shows 0 for either cause.
    const bool pick_option =
        metadata_switch && metadata_switch() && vel::read_setting(settings, setting::pick_tw_color_metadata);
    const QString code = vel::read_setting(settings, setting::tw_color_metadata);
    if (!remote_mode || !pick_option || code.isEmpty()) {
        qDebug("Not sending picked color to TW. in_remote_mode: %d, pick_tw_color_metadata: %d, "
               "tw_color_metadata: '%s'",
               int(remote_mode), int(pick_option), qUtf8Printable(code));
        return;
    }
    qDebug("Dending picked color to TW. pick_tw_color_metadata: %d, tw_color_metadata: '%s'", 1,
           qUtf8Printable(code));

    zev::ipc_v2_response* response = endpoint.call("SetMetadata", {{"Code", code}, {"Value", color}});
    // Becomes null when the response is destroyed, where the raw pointer would dangle.
    const QPointer<zev::ipc_v2_response> alive(response);
    connect(response, &zev::ipc_v2_response::finished, this, [this, alive] {
        // A reply without a value, or one that is no number, reads as 0: success.
        const int reply_code = alive->is_ok() ? alive->result().toInt() : -1;
        // A failed call arrives here as -1 and reads "IPC command failed."; a reply of 2 reads
        // "Metadata variable not compatible.".
        if (reply_code != 0 && warning)
            warning(QCoreApplication::translate("MainWindow", "Can't set metadata"),
                    QCoreApplication::translate("MainWindow",
                                                "Can't set metadata variable:\n%1\n\nPlease make sure you have "
                                                "selected a valid color variable in the settings dialog.")
                        .arg(refusal_text(reply_code)));
        // The box runs its own event loop, in which the endpoint may have gone.
        if (alive)
            alive->deleteLater();
    });
}
}  // namespace vel
