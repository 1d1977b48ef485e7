// DOS packed dates and times against host modification times.
//
// Date: bits 15-9 year - 1980, 8-5 month, 4-0 day. Time: bits 15-11 hour, 10-5
// minute, 4-0 seconds / 2. Local time, as DOS keeps it. Host times before
// 1980-01-01 00:00:00 read as that moment, after 2107-12-31 23:59:58 as that one;
// odd seconds round down. Fields out of range in a DOS word are clamped.

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "files_internal.h"

namespace platform {
namespace {

int clamp(int v, int lo, int hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace

void dos_date_time_from_unix(std::int64_t unix_time, std::uint16_t& date, std::uint16_t& time) {
    std::time_t t = static_cast<std::time_t>(unix_time);
    std::tm tm{};
    if (localtime_r(&t, &tm) == nullptr || tm.tm_year + 1900 < 1980) {
        date = (0 << 9) | (1 << 5) | 1;
        time = 0;
        return;
    }
    if (tm.tm_year + 1900 > 2107) {
        date = static_cast<std::uint16_t>((127 << 9) | (12 << 5) | 31);
        time = static_cast<std::uint16_t>((23 << 11) | (59 << 5) | 29);
        return;
    }
    date = static_cast<std::uint16_t>(((tm.tm_year + 1900 - 1980) << 9) | ((tm.tm_mon + 1) << 5) |
                                      tm.tm_mday);
    time = static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) |
                                      (clamp(tm.tm_sec, 0, 59) / 2));
}

namespace {

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar
// (month 1..12): whole 400-year eras of 146097 days, then years counted
// from March, so that the leap day falls at the end of a counted year.
std::int64_t days_from_civil(std::int64_t year, int month, int day) {
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t year_of_era = year - era * 400;
    const int march_month = month > 2 ? month - 3 : month + 9;
    const std::int64_t day_of_year = (153 * march_month + 2) / 5 + day - 1;
    const std::int64_t day_of_era =
        year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

// The local zone's offset from UTC, in seconds, in force at unix_time.
std::int64_t utc_offset_at(std::int64_t unix_time) {
    const std::time_t t = static_cast<std::time_t>(unix_time);
    std::tm tm{};
    if (localtime_r(&t, &tm) == nullptr) return 0;
    return tm.tm_gmtoff;
}

}  // namespace

// The local time of a DOS stamp to the moment it names. The fields are first
// read as if they were UTC; the zone's offset at that guess is taken off,
// and when the offset in force at the result differs (the guess lay across
// a change of the offset, as at a daylight-saving change), the result is
// made again with that offset if the offset then holds. A local time that
// occurs twice takes one of its two moments, and one that a change skips
// is read with the offset in force before the change, as mktime reads it.
// localtime_r consults the zone rules already loaded, so no file is looked
// at for each stamp (mktime checks the zone file every time).
std::int64_t unix_from_dos_date_time(std::uint16_t date, std::uint16_t time) {
    const int year = 1980 + (date >> 9);
    const int month = clamp((date >> 5) & 15, 1, 12);
    const int day = clamp(date & 31, 1, 31);
    const int hour = clamp(time >> 11, 0, 23);
    const int minute = clamp((time >> 5) & 63, 0, 59);
    const int second = clamp((time & 31) * 2, 0, 58);
    // Day 31 of a shorter month runs on into the next, as mktime lets it.
    const std::int64_t as_utc = days_from_civil(year, month, 1) * 86400 +
                                std::int64_t{day - 1} * 86400 + hour * 3600 + minute * 60 + second;
    const std::int64_t first_offset = utc_offset_at(as_utc);
    std::int64_t result = as_utc - first_offset;
    const std::int64_t offset = utc_offset_at(result);
    if (offset != first_offset) {
        const std::int64_t other = as_utc - offset;
        if (utc_offset_at(other) == offset) {
            result = other;
        } else {
            // Neither offset holds: the change skipped this local time.
            // It is read with the offset in force before the change.
            result = as_utc - utc_offset_at(std::min(result, other));
        }
    }
    return result;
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
    ts[0].tv_nsec = UTIME_OMIT;
    ts[1].tv_sec = static_cast<time_t>(unix_from_dos_date_time(date, time));
    ts[1].tv_nsec = 0;
    // The date is set through a handle of the entry looked at. A link is the
    // entry itself here, as for attributes: its own date is set, and what it
    // points to is never changed.
    if (S_ISLNK(at.st.st_mode)) {
        if (utimensat(at.dirfd, at.name.c_str(), ts, AT_SYMLINK_NOFOLLOW) != 0) {
            return dos_error_from_errno(errno);
        }
        return kDosOk;
    }
    detail::CheckedEntry entry;
    if (!entry.open(at) || entry.set_times(ts) != 0) return dos_error_from_errno(errno);
    return kDosOk;
}

}  // namespace platform
