#pragma once
// The engine's own ZipError codes. Every other non-zero value is a DOS or
// input/output error passed through as the file system reported it (3 path not
// found, 5 access denied, 100 read error, 101 write error, ...).

#include <cstdint>

namespace zip {

enum ZipErrorCode : std::uint16_t {
    kZipOk = 0,
    kZipNoMatch = 2,             // no file matched the FileSpec list
    kZipNoMemory = 8,            // a heap buffer could not be had
    kZipReadError = 100,         // a read failed or ended early
    kZipWriteError = 101,        // a write stored fewer bytes than asked
    kZipProgressCancel = 2926,   // the progress hook answered false
    kZipArchiveExists = 9963,    // the archive to create already exists
    kZipBadRecord = 9964,        // unknown central record; undecodable compressed data;
                                 // entry data overlapping another's or the directory
    kZipNoEndRecord = 9966,      // no end-of-central-directory record
    kZipEmptyDirectory = 19906,  // reading the directory kept no entry
    kZipUnsupported = 19960,     // version above 2.0 / method 7 or above 8; bad implode tree
    kZipEncrypted = 19961,       // the entry is encrypted
    kZipCrcMismatch = 19962,     // CRC-32 of the extracted data differs
    kZipCannotCreate = 19963,    // the output file could not be created
    kZipTooLarge = 19965,        // a size or offset of 2 GiB or more, or more than 65535
                                 // entries: the archive's fields cannot hold it
    kZipNotPlainFile = 19967,    // adding: a symbolic link, pipe, socket or device
    kZipNameClash = 19968,  // adding: a name differs from another only in case or by a trailing dot
    kZipBadName = 19969,    // adding: a name holds a character DOS forbids
};

}  // namespace zip
