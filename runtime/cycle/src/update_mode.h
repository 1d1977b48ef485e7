#pragma once
// Update mode: the archive kept from the unpack takes only new and changed
// files at the end of the run, and the entries of files the program deleted
// leave it, found by comparing the archive's names (the old list) with the
// files on disk (the new list).
//
// Private to the cycle room.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zip/name_pool.h"

namespace runtime {

// The update-mode step of the pack phase for ZIP and internal-ZIP programs.
void ApplyUpdateMode(const std::string& archive);
void WriteFileLists();
void DeleteRemovedFiles();

// Writes one of the three lists, one name a line, read-only from the moment
// it is closed until it is deleted; a list of that name that a killed run
// left (read-only too) is written over.
void write_list_file(const std::string& name, const std::vector<std::string>& lines);
void write_list_file(const std::string& name, const zip::NamePool& lines);

// The ZIP CRC-32 (the engine's, zip/crc32.h), one byte at a time, and its
// final complement.
std::uint32_t AddByteToCrc32(std::uint8_t byte, std::uint32_t crc);
std::uint32_t ComplementCrc32(std::uint32_t crc);
// The same over a block of bytes, eight at a time where it can.
std::uint32_t AddBytesToCrc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc);

// The lines of the old list that no line of the new list equals (exact,
// case-sensitive), in old-list order.
std::vector<std::string> deleted_names(const std::vector<std::string>& old_list,
                                       const std::vector<std::string>& new_list);

}  // namespace runtime
