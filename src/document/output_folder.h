// Making the output folder ready before a save writes into it. Only a
// default folder is ever made: "output" inside the photo's folder while the
// photo is there (not in the folder a removed card was mounted on), and a
// chosen folder nobody has seen yet (the first start's pictures folder, a
// folder the partner names before it exists). A folder that existed and is
// gone (its card or share removed) is never made anew: the save would land
// on the system disk, unasked, where the folder's mount point was.
#pragma once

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
    // not be made, and why says which. may_make_chosen: the chosen folder
    // may be made (with its missing parents) when it is not there.
    // photo_read_from_file: the photo was read from photo_path, so "output"
    // is made only while it is still there.
    // The looks and the making run beside the window under the waiting
    // routine: a drive that does not answer by the deadline, or a wait the
    // user cancels, leaves no folder, and why says so; *unanswered tells
    // the first.
    static QString ready(const QString& chosen_folder, const QString& photo_path, bool may_make_chosen,
                         bool photo_read_from_file, QString& why, bool* unanswered = nullptr);

private:
    // The same, on the calling thread.
    static QString look_and_make(const QString& chosen_folder, const QString& photo_path, bool may_make_chosen,
                                 bool photo_read_from_file, QString& why);
};
}  // namespace vel
