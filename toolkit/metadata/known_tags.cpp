/*
 * Defines constant lookup tables of names as namespace-level objects: tag names filled from an
 * included list, file extensions and date tags. The extension and date tables hold string views
 * onto literals, which live as long as the program, so no text is copied or owned by them.
 */
#include "toolkit/metadata/known_tags.h"

namespace zev
{
// One definition file keeps the construction order: the tag list first.
const std::vector<std::string_view> uncopied_tags = {
#include "toolkit/metadata/uncopied_tags.inc"
};

// Lookup compares whole strings byte for byte, so a caller must lower the case and drop the dot
// first: "jpg" is found, "JPG" and ".jpg" are not.
const std::set<std::string_view> metadata_file_extensions = {
    "360",  "3g2",  "3gp",  "3gp2", "3gpp", "aax",  "ai",   "ait",  "apng", "arq",  "arw",  "avif", "ciff",
    "cr2",  "cr3",  "crm",  "crw",  "cs1",  "dcp",  "dng",  "dr4",  "dvb",  "eps",  "eps2", "eps3", "epsf",
    "erf",  "exif", "exv",  "f4a",  "f4b",  "f4p",  "f4v",  "fff",  "flif", "gif",  "gpr",  "hdp",  "heic",
    "heif", "hif",  "icc",  "icm",  "iiq",  "ind",  "indd", "indt", "insp", "j2k",  "jng",  "jp2",  "jpe",
    "jpeg", "jpf",  "jpg",  "jpm",  "jps",  "jpx",  "jxl",  "jxr",  "lrv",  "m4a",  "m4b",  "m4p",  "m4v",
    "mef",  "mie",  "mng",  "mos",  "mov",  "mp4",  "mpo",  "mqv",  "mrw",  "nef",  "nrw",  "orf",  "ori",
    "pbm",  "pdf",  "pef",  "pgm",  "png",  "ppm",  "ps",   "ps2",  "ps3",  "psb",  "psd",  "psdt", "qt",
    "raf",  "raw",  "rw2",  "rwl",  "sr2",  "srw",  "thm",  "tif",  "tiff", "vrd",  "wdp",  "x3f",  "xmp",
};

const std::vector<std::string_view> file_date_tags = {"FileAccessDate", "FileCreateDate", "FileModifyDate"};
}  // namespace zev
