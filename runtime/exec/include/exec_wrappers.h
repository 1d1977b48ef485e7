#pragma once
// The exec wrappers through which the launcher starts every child: each stores
// the child's DOS start error and its whole 16-bit return code (low byte the
// exit code, high byte how it ended) in LastDosError and LastExitCode.
//
// Internal to runtime/.

#include <cstdint>
#include <string>

#include "child_launch.h"
#include "swapping_exec.h"

namespace runtime {

// Runs the command unswapped: through the command processor with "/C " when
// use_command_processor is on, else the command split at its first blank into
// program and arguments.
void ExecPlain(const std::string& command, bool use_command_processor, std::int16_t& dos_error,
               std::uint16_t& exit_code);
// Runs the command through the exec hook (the swapping exec) with a new swap
// file name, then removes the captured listing if one is left.
void ExecSwapped(const std::string& command, bool use_command_processor, std::int16_t& dos_error,
                 std::uint16_t& exit_code);
// Runs the command unswapped with its output kept inside the output window
// of the archiver type (columns 3 to 76, rows 8 to 22 for every type).
// transcript, when given, receives what the archiver wrote into the window.
void ExecWindowed(const std::string& command, bool use_command_processor,
                  std::uint8_t archiver_type, std::int16_t& dos_error, std::uint16_t& exit_code,
                  std::string* transcript = nullptr);
// Runs the command unswapped with its standard output sent to output_file.
void ExecRedirected(const std::string& command, bool use_command_processor,
                    const std::string& output_file, std::int16_t& dos_error,
                    std::uint16_t& exit_code);
// Runs the command swapped (swap-file name cut to 79 characters) with its
// standard output sent to output_file.
void ExecRedirectedSwapped(const std::string& command, bool use_command_processor,
                           const std::string& swap_file_name, const std::string& output_file,
                           std::int16_t& dos_error, std::uint16_t& exit_code);

// Directions of an archiver run: kDirectionCompression (packing, and the
// PKZIP runs on update lists), kDirectionDecompression (unpacking, listing,
// testing); trip points and the swap decision are in child_launch.h.

// One outside archiver run: chooses plain, windowed or swapped execution,
// shows the status text, and maps a start error or a non-zero exit code to
// its message and ends the run through AbortRun with the cleanup and exit
// kinds given. On an unpack with confirmable warnings PKUNZIP's codes 1 and
// 11 and ARJ's code 2 are first put to the user; Yes goes on. Returns only
// when the archiver succeeded or its warning was accepted; the result then
// tells which (true: a warning was accepted, so the unpack may be incomplete
// and its archive must be kept). With files_kept_expected (an unpack over a
// tree a killed run left) the code by which the archiver says it kept files
// that were there (ARJ 2, LHA 1, PKUNZIP 1) goes on without a question: the
// adapters never overwrite a file, and those that hold what the archive holds
// do not count, so what it kept is newer than the archive's copy.
bool RunArchiver(const std::string& command, std::uint8_t swap_policy, bool windowed,
                 std::uint8_t direction, std::uint8_t archiver_type, bool warnings_confirmable,
                 const std::string& status_text, std::uint8_t cleanup_kind, std::uint8_t exit_kind,
                 bool files_kept_expected = false);

}  // namespace runtime
