#!/usr/bin/env python3
"""Reads an 8-bit, non-interlaced PNG with nothing but zlib, independently of
the program's own image code. As a command: png_samples.py FILE VALUE prints
how many samples of the first channel equal VALUE."""
import struct
import sys
import zlib

CHANNELS = {0: 1, 2: 3, 4: 2, 6: 4}


def unfilter(kind, line, previous, bpp):
    """Undoes a row's filter in place. Each filter has a loop of its own:
    the rows of a photo-sized side file are millions of samples, and a test
    that reads one waits for this loop."""
    stride = len(line)
    if kind == 0:
        return
    if kind == 1:
        for i in range(bpp, stride):
            line[i] = (line[i] + line[i - bpp]) & 255
    elif kind == 2:
        line[:] = bytes((a + b) & 255 for a, b in zip(line, previous))
    elif kind == 3:
        for i in range(bpp):
            line[i] = (line[i] + previous[i] // 2) & 255
        for i in range(bpp, stride):
            line[i] = (line[i] + (line[i - bpp] + previous[i]) // 2) & 255
    elif kind == 4:
        for i in range(bpp):
            line[i] = (line[i] + previous[i]) & 255
        for i in range(bpp, stride):
            left, up, corner = line[i - bpp], previous[i], previous[i - bpp]
            p = left + up - corner
            pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
            line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
    else:
        raise AssertionError("unknown row filter %d" % kind)


def read_png(path):
    """Returns width, height, channels and the rows (bytearrays of width * channels)."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    position, idat, header = 8, b"", None
    while position < len(data):
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        body = data[position + 8:position + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        position += 12 + length
    width, height, depth, colour, _, _, interlace = header
    assert depth == 8 and colour in CHANNELS and interlace == 0, "unsupported PNG: %r" % (header,)
    bpp = CHANNELS[colour]
    raw, stride, rows, previous = zlib.decompress(idat), width * bpp, [], bytearray(width * bpp)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        unfilter(kind, line, previous, bpp)
        rows.append(line)
        previous = line
    return width, height, bpp, rows


if __name__ == "__main__":
    width, height, bpp, rows = read_png(sys.argv[1])
    value = int(sys.argv[2])
    print(sum(row[0::bpp].count(value) for row in rows))
