// DOS packed dates and times against host modification times.
//
// Date: bits 15-9 year - 1980, 8-5 month, 4-0 day. Time: bits 15-11 hour, 10-5
// minute, 4-0 seconds / 2. Local time, as DOS keeps it. Host times before
// 1980-01-01 00:00:00 read as that moment, after 2107-12-31 23:59:58 as that one;
// odd seconds round down. Fields out of range in a DOS word are clamped.

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <ctime>

#include "dos_internal.h"

namespace platform {
namespace {

int clamp(int v, int lo, int hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace

// Both results are written on every path, so callers need no check for failure.
void dos_date_time_from_unix(std::int64_t unix_time, std::uint16_t& date, std::uint16_t& time) {
    std::time_t t = static_cast<std::time_t>(unix_time);
    std::tm tm{};
    if (localtime_r(&t, &tm) == nullptr || tm.tm_year + 1900 < 1980) {
        // Day and month count from 1 in the packed form, so the earliest date is 0x0021, not zero.
        date = (0 << 9) | (1 << 5) | 1;
        time = 0;
        return;
    }
    // The year field has seven bits, so 1980 + 127 = 2107 is the last year that fits.
    if (tm.tm_year + 1900 > 2107) {
        date = static_cast<std::uint16_t>((127 << 9) | (12 << 5) | 31);
        time = static_cast<std::uint16_t>((23 << 11) | (59 << 5) | 29);
        return;
    }
    // tm_mon counts from 0 and the DOS month from 1. For 15 March 2024 this packs 44, 3 and 15
    // into 0x586F.
    date = static_cast<std::uint16_t>(((tm.tm_year + 1900 - 1980) << 9) | ((tm.tm_mon + 1) << 5) |
                                      tm.tm_mday);
    // A leap second (60) is held to 59, so the field stays at 29 or below.
    time = static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) |
                                      (clamp(tm.tm_sec, 0, 59) / 2));
}

std::int64_t unix_from_dos_date_time(std::uint16_t date, std::uint16_t time) {
    std::tm tm{};
    tm.tm_year = 1980 + (date >> 9) - 1900;
    tm.tm_mon = clamp((date >> 5) & 15, 1, 12) - 1;
    // The month's length is not considered here: mktime carries 31 April over to 1 May.
    tm.tm_mday = clamp(date & 31, 1, 31);
    tm.tm_hour = clamp(time >> 11, 0, 23);
    tm.tm_min = clamp((time >> 5) & 63, 0, 59);
    // The five-bit field can hold 31, which would give 62 seconds; it is held to 58.
    tm.tm_sec = clamp((time & 31) * 2, 0, 58);
    // With -1 mktime works out itself whether daylight saving applies; a fixed 0 would shift
    // summer times by an hour.
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm));
}

void current_dos_date_time(std::uint16_t& date, std::uint16_t& time) {
    dos_date_time_from_unix(static_cast<std::int64_t>(std::time(nullptr)), date, time);
}

std::int16_t get_file_date_time(std::string_view dos_path, std::uint16_t& date,
                                std::uint16_t& time) {
    detail::PathAt at;
    MappedPath m = detail::map_file_path_at(dos_path, at);
    if (m.error != kDosOk) return m.error;
    if (!m.exists) return kDosFileNotFound;
    struct stat st = at.st;
    // For a symbolic link the date comes from its target, since flags 0 makes fstatat follow it; a
    // dangling link returns the error.
    if (S_ISLNK(st.st_mode) && fstatat(at.dirfd, at.name.c_str(), &st, 0) != 0) {
        return dos_error_from_errno(errno);
    }
    dos_date_time_from_unix(st.st_mtime, date, time);
    return kDosOk;
}

std::int16_t set_file_date_time(std::string_view dos_path, std::uint16_t date, std::uint16_t time) {
    detail::PathAt at;
    MappedPath m = detail::map_file_path_at(dos_path, at);
    if (m.error != kDosOk) return m.error;
    if (!m.exists) return kDosFileNotFound;
    struct timespec ts[2];
    ts[0].tv_sec = 0;
    // Leaves the access time untouched; tv_sec is ignored for this entry.
    ts[0].tv_nsec = UTIME_OMIT;
    ts[1].tv_sec = static_cast<time_t>(unix_from_dos_date_time(date, time));
    ts[1].tv_nsec = 0;
    // Flags 0 follows links here too, so the target is stamped, matching what get_file_date_time
    // reads.
    if (utimensat(at.dirfd, at.name.c_str(), ts, 0) != 0) return dos_error_from_errno(errno);
    return kDosOk;
}

}  // namespace platform
