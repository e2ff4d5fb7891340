// Small broken or hostile picture files, one per kind of fault a decoder has
// shown on them: a crash, an endless loop, a header that claims a huge
// picture, a progressive JPEG of thousands of scans. Tests write them at run
// time; make_hostile_pictures writes them into a folder for trying by hand.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace hostile
{
struct picture
{
    QString name;   // file name, whose suffix need not match the contents
    QByteArray bytes;
    QString fault;  // what it does to an unguarded decoder
};

// Every kind, each a few hundred bytes at most.
QList<picture> pictures();
// One of them by file name; empty bytes when there is none.
picture named(const QString& name);

// A 24-bit BMP of 200 bytes whose header claims the size.
QByteArray bmp_claiming(int width, int height);
// The one that claims 30000 x 30000 pixels.
QByteArray hollow_bmp();

// A progressive JPEG of `scans` scans (a valid 8 x 8 grey picture whose last
// scan refines nothing), for the scan limit.
QByteArray progressive_jpeg(int scans);
}  // namespace hostile
