// A window with a photo in place, without the photo loaders: the photo path,
// the working photo and the planes set directly, in a temporary folder.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include "window_fixture.h"

class DocumentTest : public WindowTest
{
protected:
    // A photo of width x height at folder/name, its planes: a brush ramp,
    // AI mask and shadow ramps of their own.
    void place_photo(MainWindow& window, const QString& name, int width = 40, int height = 30);
    // place_photo for a 40 x 30 photo that saves as it is: a blue photo, all
    // subject, uncropped, on no background; what it tells the partner goes
    // to notices.
    void place_photo_to_save(MainWindow& window, const QString& name);
    QString path(const QString& name) const { return folder.filePath(name); }
    // Every entry of the folder, hidden ones too, sorted.
    QStringList folder_entries() const;
    static QByteArray file_bytes(const QString& path);
    // The output of a program run, trimmed.
    static QString run(const QString& program, const QStringList& arguments);

    QTemporaryDir folder;
    QStringList notices;
};
