// Making the output folder ready before a save writes into it. A missing
// folder is made with its missing parents, except on the disk beneath a card
// or drive that was removed (removed_card): the save would land there,
// unasked, in the folder the card was mounted on. "output" inside the
// photo's folder is made while the photo is there.
#pragma once

#include <optional>

#include <QCoreApplication>
#include <QString>

namespace vel
{
class output_folder_maker
{
    Q_DECLARE_TR_FUNCTIONS(MainWindow)

public:
    // The folder outputs of photo go to (effective_output_folder), made
    // when it may be; empty when it is missing and may not be made, or could
    // not be made, and why says which. device: the device the folder was on
    // when last seen, if it was; the device it is on once ready.
    // photo_read_from_file: the photo was read from photo_path, so "output"
    // is made only while it is still there.
    // The looks and the making run beside the window under the waiting
    // routine: a drive that does not answer by the deadline, or a wait the
    // user cancels, leaves no folder, and why says so; *unanswered tells
    // the first.
    static QString ready(const QString& chosen_folder, const QString& photo_path, std::optional<quint64>& device,
                         bool photo_read_from_file, QString& why, bool* unanswered = nullptr);

private:
    // The same, on the calling thread.
    static QString look_and_make(const QString& chosen_folder, const QString& photo_path,
                                 std::optional<quint64>& device, bool photo_read_from_file, QString& why);
};
}  // namespace vel
