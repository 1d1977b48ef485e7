#include "command/command_processor.h"

#include <csignal>
#include <cstdio>
#include <string_view>

#include "command_line.h"
#include "file_commands.h"
#include "platform/command_host.h"
#include "platform/dos_errors.h"
#include "platform/drives.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/text_files.h"

// One run of the command processor. A line goes through these steps:
//
//   variables replaced -> "@" and echo -> label lines skipped -> "<" ">" ">>"
//   taken out and applied -> internal command, or external program found in
//   DOS order (a batch file runs here, line by line) -> handles restored
//
// Batch files are read whole when they start. Running a batch file from a
// batch file without CALL ends the first one (DOS chains them); CALL returns.
// Internal commands that succeed leave the errorlevel alone; every failure
// this processor reports sets it to 1. Messages go to standard error. The
// environment has DOS's fixed size: a SET that would outgrow it gives "Out
// of environment space" and the batch file goes on.

namespace command {

namespace {

using detail::is_blank;
using detail::upper_ascii;

constexpr int kMaxCallDepth = 32;
constexpr int kMaxCommandNesting = 64;
constexpr std::size_t kMaxBatchLine = 1023;
// The environment's size, as the largest DOS gives a command processor: the
// strings "NAME=value" with their terminating zeros and the final zero.
constexpr std::size_t kEnvironmentSize = 32768;

struct FileCommand {
    std::string_view name;
    bool (*run)(std::string_view arguments);
};
constexpr FileCommand kFileCommands[] = {
    {"COPY", detail::copy_command},
    {"DEL", detail::delete_command},
    {"ERASE", detail::delete_command},
    {"TYPE", detail::type_command},
    {"MKDIR", detail::make_directory_command},
    {"MD", detail::make_directory_command},
    {"RMDIR", detail::remove_directory_command},
    {"RD", detail::remove_directory_command},
    {"RENAME", detail::rename_command},
    {"REN", detail::rename_command},
    {"DIR", detail::directory_command},
    {"VER", detail::version_command},
};

std::size_t environment_size() {
    std::size_t size = 1;
    for (const std::string& entry : platform::environment_strings()) size += entry.size() + 1;
    return size;
}

// Sets a variable unless the environment would outgrow its fixed size; a
// change that does not make it larger always goes through.
bool set_variable(const std::string& name, std::string_view value) {
    const std::string old_value = platform::get_environment(name);
    const std::size_t old_entry = old_value.empty() ? 0 : name.size() + old_value.size() + 2;
    const std::size_t new_entry = value.empty() ? 0 : name.size() + value.size() + 2;
    if (new_entry > old_entry && environment_size() - old_entry + new_entry > kEnvironmentSize) {
        return false;
    }
    platform::set_environment(name, value);
    return true;
}

void write_out(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void write_line(std::string_view text) {
    std::string line(text);
    line += "\r\n";
    write_out(line);
}

void report(std::string_view message) {
    std::string line(message);
    line += "\r\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// The device names a redirection may use; other names are files.
bool is_device(std::string_view target, std::string_view device) {
    std::size_t start = target.find_last_of("\\/:");
    std::string_view name = target;
    if (start != std::string_view::npos) {
        // "NUL:" names the device too.
        if (target.back() == ':' && target.size() - 1 == device.size()) {
            name = target.substr(0, target.size() - 1);
        } else {
            name = target.substr(start + 1);
        }
    }
    name = name.substr(0, name.find('.'));
    return upper_ascii(name) == device;
}

// What a line asks of the batch file that runs it.
enum class Flow {
    next,   // go on with the next line
    chain,  // a batch file was started without CALL: it replaces this one
    stop,   // this batch file ends (a label was not found)
};

struct Batch {
    std::string path;                     // DOS path of the file
    std::vector<std::string> parameters;  // %0 to %9 and beyond
    std::vector<std::string> lines;
    std::size_t next = 0;  // index of the next line to run
    // The batch file a chain starts, with its parameters.
    std::string chain_path;
    std::vector<std::string> chain_parameters;
};

// Where an external command was found.
struct FoundProgram {
    enum class Kind { none, program, batch, host } kind = Kind::none;
    std::string path;  // DOS path, or the host path for Kind::host
};

class CommandProcessor {
  public:
    int errorlevel() const { return m_errorlevel; }

    // Runs the line given after "/C": nothing runs after it, so its last
    // external program may take this process's place.
    void run_whole_line(const std::string& line) {
        m_whole_run = true;
        execute_line(line, nullptr);
    }

  private:
    // ---- lines ----------------------------------------------------------

    Flow execute_line(const std::string& raw, Batch* batch) {
        std::string line = detail::expand_variables(raw, batch ? &batch->parameters : nullptr);
        std::size_t pos = 0;
        while (pos < line.size() && is_blank(line[pos])) ++pos;
        bool quiet = false;
        while (pos < line.size() && (line[pos] == '@' || is_blank(line[pos]))) {
            quiet = quiet || line[pos] == '@';
            ++pos;
        }
        line.erase(0, pos);
        if (line.empty() || line[0] == ':') return Flow::next;  // labels and ":*" comments
        if (batch && m_echo && !quiet) {
            write_line(platform::current_directory() + ">" + line);
        }
        if (command_word_is(line, "REM")) return Flow::next;

        std::vector<detail::Redirection> redirections;
        if (!detail::take_redirections(line, redirections)) {
            fail("Syntax error");
            return Flow::next;
        }
        std::vector<platform::SavedStandardHandle> saved;
        for (const detail::Redirection& r : redirections) {
            platform::SavedStandardHandle handle;
            if (!apply_redirection(r, handle)) {
                restore(saved);
                return Flow::next;
            }
            if (handle.handle >= 0) saved.push_back(handle);
        }
        m_redirected += saved.size();
        const Flow flow = execute_command(std::string(detail::trim_blanks(line)), batch, false);
        m_redirected -= saved.size();
        restore(saved);
        return flow;
    }

    bool apply_redirection(const detail::Redirection& r, platform::SavedStandardHandle& saved) {
        if (is_device(r.target, "CON")) return true;
        platform::RedirectKind kind = r.handle == 0 ? platform::RedirectKind::input
                                      : r.append    ? platform::RedirectKind::output_append
                                                    : platform::RedirectKind::output_truncate;
        if (is_device(r.target, "NUL")) kind = platform::RedirectKind::null_device;
        const std::int16_t error =
            platform::redirect_standard_handle(r.handle, r.target, kind, saved);
        if (error == platform::kDosOk) return true;
        if (error == platform::kDosFileNotFound) {
            fail("File not found");
        } else if (error == platform::kDosPathNotFound) {
            fail("Path not found");
        } else {
            fail("Access denied");
        }
        return false;
    }

    static void restore(std::vector<platform::SavedStandardHandle>& saved) {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
            platform::restore_standard_handle(*it);
        }
        saved.clear();
    }

    // True when line starts with the internal command name, followed by
    // nothing or by a character that cannot continue a name ("CD\GAMES",
    // "ECHO.", "CD.." and "ECHO hello" all name their commands).
    static bool command_word_is(std::string_view line, std::string_view name) {
        if (line.size() < name.size() || upper_ascii(line.substr(0, name.size())) != name) {
            return false;
        }
        if (line.size() == name.size()) return true;
        const char c = line[name.size()];
        return is_blank(c) || c == '\\' || c == '.' || c == '/' || c == ':' || c == ';' ||
               c == ',' || c == '=' || c == '+' || c == '"';
    }

    // The text after an internal command's name, one blank or other
    // delimiter dropped ("CD\GAMES" and "CD.." keep theirs; ECHO also drops
    // the "." of "ECHO.").
    static std::string argument_of(std::string_view line, std::string_view name) {
        std::string_view rest = line.substr(name.size());
        if (!rest.empty() && (is_blank(rest[0]) || rest[0] == ';' || rest[0] == ',' ||
                              rest[0] == '=' || (name == "ECHO" && rest[0] == '.'))) {
            rest.remove_prefix(1);
        }
        return std::string(rest);
    }

    void fail(std::string_view message) {
        report(message);
        m_errorlevel = 1;
    }

    // ---- commands -------------------------------------------------------

    // IF and CALL run the rest of their line as a command; the nesting is
    // bounded so that no line, however long, can exhaust the stack.
    Flow execute_command(const std::string& line, Batch* batch, bool called) {
        if (line.empty() || m_exit) return Flow::next;
        if (m_nesting >= kMaxCommandNesting) {
            fail("Syntax error");
            return Flow::next;
        }
        ++m_nesting;
        const Flow flow = execute_nested(line, batch, called);
        --m_nesting;
        return flow;
    }

    Flow execute_nested(const std::string& line, Batch* batch, bool called) {
        if (line.size() == 2 && line[1] == ':') {
            if (platform::set_current_drive(line[0]) != platform::kDosOk) {
                fail("Invalid drive");
            }
            return Flow::next;
        }
        if (command_word_is(line, "REM")) return Flow::next;
        if (command_word_is(line, "ECHO")) return echo(line);
        if (command_word_is(line, "CHDIR")) return change_directory(argument_of(line, "CHDIR"));
        if (command_word_is(line, "CD")) return change_directory(argument_of(line, "CD"));
        if (command_word_is(line, "CLS")) {
            write_out("\x1b[H\x1b[2J");
            return Flow::next;
        }
        if (command_word_is(line, "PAUSE")) return pause();
        if (command_word_is(line, "SET")) return set(argument_of(line, "SET"));
        if (command_word_is(line, "PATH")) return path(argument_of(line, "PATH"));
        if (command_word_is(line, "EXIT")) {
            m_exit = true;
            return Flow::stop;
        }
        if (command_word_is(line, "GOTO")) return go_to(argument_of(line, "GOTO"), batch);
        for (const FileCommand& command : kFileCommands) {
            if (command_word_is(line, command.name)) {
                if (!command.run(argument_of(line, command.name))) m_errorlevel = 1;
                return Flow::next;
            }
        }
        if (command_word_is(line, "IF")) return if_command(argument_of(line, "IF"), batch, called);
        if (command_word_is(line, "CALL")) {
            return execute_command(std::string(detail::trim_blanks(argument_of(line, "CALL"))),
                                   batch, true);
        }
        return external(line, batch, called);
    }

    Flow echo(const std::string& line) {
        const bool bare = line.size() == 4;
        const std::string text = argument_of(line, "ECHO");
        const std::string word = upper_ascii(detail::trim_blanks(text));
        if (bare || (word.empty() && line[4] != '.')) {
            write_line(m_echo ? "ECHO is on" : "ECHO is off");
        } else if (word == "ON" && is_blank(line[4])) {
            m_echo = true;
        } else if (word == "OFF" && is_blank(line[4])) {
            m_echo = false;
        } else {
            write_line(text);
        }
        return Flow::next;
    }

    Flow change_directory(const std::string& argument) {
        const std::string target(detail::trim_blanks(argument));
        if (target.empty()) {
            write_line(platform::current_directory());
            return Flow::next;
        }
        if (target.size() == 2 && target[1] == ':') {
            if (!platform::drive_exists(target[0])) {
                fail("Invalid drive");
            } else {
                write_line(platform::current_directory(upper_ascii(target.substr(0, 1))[0]));
            }
            return Flow::next;
        }
        if (platform::change_directory(target) != platform::kDosOk) fail("Invalid directory");
        return Flow::next;
    }

    Flow pause() {
        write_out("Press any key to continue . . .");
        int c;
        do {
            c = std::getchar();
        } while (c != '\n' && c != EOF);
        write_out("\r\n");
        return Flow::next;
    }

    Flow set(const std::string& argument) {
        const std::string text(detail::trim_blanks(argument));
        if (text.empty()) {
            for (const std::string& entry : platform::environment_strings()) write_line(entry);
            return Flow::next;
        }
        const std::size_t equals = text.find('=');
        if (equals == std::string::npos || equals == 0) {
            fail("Syntax error");
            return Flow::next;
        }
        const std::string name = upper_ascii(detail::trim_blanks(text.substr(0, equals)));
        if (!set_variable(name, text.substr(equals + 1))) fail("Out of environment space");
        return Flow::next;
    }

    Flow path(const std::string& argument) {
        std::string_view text = detail::trim_blanks(argument);
        while (!text.empty() && (text.front() == '=' || is_blank(text.front()))) {
            text.remove_prefix(1);
        }
        if (text.empty()) {
            const std::string current = platform::get_environment("PATH");
            write_line(current.empty() ? "No Path" : "PATH=" + current);
            return Flow::next;
        }
        if (!set_variable("PATH", text == ";" ? std::string() : upper_ascii(text))) {
            fail("Out of environment space");
        }
        return Flow::next;
    }

    Flow go_to(const std::string& argument, Batch* batch) {
        if (!batch) return Flow::next;
        std::size_t pos = 0;
        std::string label = detail::next_word(argument, pos);
        if (!label.empty() && label[0] == ':') label.erase(0, 1);
        label = upper_ascii(label);
        for (std::size_t i = 0; i < batch->lines.size(); ++i) {
            std::string_view line = detail::trim_blanks(batch->lines[i]);
            if (line.empty() || line[0] != ':') continue;
            std::size_t at = 1;
            if (upper_ascii(detail::next_word(line, at)) == label && !label.empty()) {
                batch->next = i + 1;
                return Flow::next;
            }
        }
        fail("Label not found");
        return Flow::stop;
    }

    Flow if_command(const std::string& argument, Batch* batch, bool called) {
        std::size_t pos = 0;
        std::string word = detail::next_word(argument, pos);
        bool negate = false;
        if (upper_ascii(word) == "NOT") {
            negate = true;
            word = detail::next_word(argument, pos);
        }
        bool condition = false;
        const std::string keyword = upper_ascii(word);
        if (keyword == "ERRORLEVEL") {
            const std::string number = detail::next_word(argument, pos);
            int level = 0;
            if (number.empty() || number.size() > 5 ||
                number.find_first_not_of("0123456789") != std::string::npos) {
                fail("Syntax error");
                return Flow::next;
            }
            level = std::stoi(number);
            condition = m_errorlevel >= level;
        } else if (keyword == "EXIST") {
            const std::string name = detail::next_word(argument, pos);
            if (name.empty()) {
                fail("Syntax error");
                return Flow::next;
            }
            condition = exists(name);
        } else {
            // string1==string2, with or without blanks around the "==".
            std::string left = word;
            std::string right;
            const std::size_t eq = left.find("==");
            if (eq != std::string::npos) {
                right = left.substr(eq + 2);
                left.erase(eq);
            } else {
                const std::string op = detail::next_word(argument, pos);
                if (op.rfind("==", 0) != 0) {
                    fail("Syntax error");
                    return Flow::next;
                }
                right = op.substr(2);
            }
            if (right.empty()) right = detail::next_word(argument, pos);
            if (left.empty() || right.empty()) {
                fail("Syntax error");
                return Flow::next;
            }
            condition = left == right;
        }
        const std::string rest(
            detail::trim_blanks(std::string_view(argument).substr(std::min(pos, argument.size()))));
        if (rest.empty()) {
            fail("Syntax error");
            return Flow::next;
        }
        if (condition == negate) return Flow::next;
        return execute_command(rest, batch, called);
    }

    // ---- external commands ------------------------------------------------

    Flow external(const std::string& line, Batch* batch, bool called) {
        // The command word ends at a blank or at a "/" that starts a switch.
        std::size_t end = 0;
        while (end < line.size() && !is_blank(line[end]) && !(end > 0 && line[end] == '/')) {
            ++end;
        }
        const std::string name = line.substr(0, end);
        std::string tail = line.substr(end);
        if (!tail.empty() && is_blank(tail[0])) tail.erase(0, 1);

        const FoundProgram found = find_program(name);
        switch (found.kind) {
            case FoundProgram::Kind::none:
                fail("Bad command or file name");
                return Flow::next;
            case FoundProgram::Kind::batch: {
                std::vector<std::string> parameters = detail::split_words(tail);
                parameters.insert(parameters.begin(), name);
                if (batch && !called) {
                    batch->chain_path = found.path;
                    batch->chain_parameters = std::move(parameters);
                    return Flow::chain;
                }
                run_batch(found.path, std::move(parameters));
                return Flow::next;
            }
            case FoundProgram::Kind::program:
                if (nothing_runs_after(batch)) {
                    return finish_child({platform::replace_with_program(found.path, tail), 0});
                }
                return finish_child(platform::run_program(found.path, tail));
            case FoundProgram::Kind::host:
                if (nothing_runs_after(batch)) {
                    return finish_child({platform::replace_with_host_program(found.path, tail), 0});
                }
                return finish_child(platform::run_host_program(found.path, tail));
        }
        return Flow::next;
    }

    // True for the program of the "/C" line itself, outside any batch file
    // and with no handle redirected (which would be put back after it):
    // the processor would end with the program's exit code, or by a signal
    // when one ends the program, so the program may run in the processor's
    // place (one process started and waited for less). A program that cannot
    // start leaves the processor running, which reports it as usual.
    bool nothing_runs_after(const Batch* batch) const {
        return m_whole_run && batch == nullptr && m_redirected == 0;
    }

    Flow finish_child(const platform::ChildResult& result) {
        if (result.dos_error != platform::kDosOk) {
            fail("Bad command or file name");
            return Flow::next;
        }
        const int how = result.return_code >> 8;
        if (how != 0) {
            // The child was stopped by a signal: the batch job ends, and this
            // processor ends the same way, so its caller sees how.
            std::fflush(nullptr);
            std::raise(how == 1 ? SIGINT : SIGTERM);
            m_errorlevel = 255;
            m_exit = true;
            return Flow::stop;
        }
        m_errorlevel = result.return_code & 0xFF;
        return Flow::next;
    }

    // IF EXIST: a file matching the name (wildcards allowed); "DIR\NUL"
    // answers whether the directory DIR exists, as the NUL device is in every
    // directory.
    static bool exists(const std::string& name) {
        const std::size_t slash = name.find_last_of("\\:");
        const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
        if (is_device(last, "NUL")) {
            std::string directory = slash == std::string::npos ? "." : name.substr(0, slash + 1);
            if (directory.size() > 1 && directory.back() == '\\' &&
                directory[directory.size() - 2] != ':') {
                directory.pop_back();
            }
            std::uint8_t attr = 0;
            return platform::get_attributes(directory, attr) == platform::kDosOk &&
                   (attr & platform::kAttrDirectory) != 0;
        }
        platform::DirectorySearch search;
        platform::SearchRecord record;
        return search.find_first(name, platform::kAttrReadOnly | platform::kAttrArchive, record) ==
               platform::kDosOk;
    }

    static bool is_file(const std::string& dos_path) {
        std::uint8_t attr = 0;
        return platform::get_attributes(dos_path, attr) == platform::kDosOk &&
               (attr & (platform::kAttrDirectory | platform::kAttrVolume)) == 0;
    }

    static FoundProgram found_at(const std::string& dos_path) {
        const platform::MappedPath mapped = platform::map_path(dos_path);
        const std::string full = mapped.error == platform::kDosOk ? mapped.dos : dos_path;
        const std::size_t dot = full.rfind('.');
        const std::size_t slash = full.rfind('\\');
        const std::string extension =
            dot != std::string::npos && (slash == std::string::npos || dot > slash)
                ? upper_ascii(full.substr(dot))
                : std::string();
        if (extension == ".BAT" || extension == ".BTM") {
            return {FoundProgram::Kind::batch, full};
        }
        return {FoundProgram::Kind::program, full};
    }

    // DOS order: the name as given, then with .COM, .EXE, .BAT and .BTM, in
    // the current directory (or the directory the name gives), then in each
    // directory of PATH; a bare name DOS cannot find is looked up on the
    // host's PATH, so Linux tools serve as commands.
    static FoundProgram find_program(const std::string& name) {
        if (name.empty()) return {};
        static const char* const kExtensions[] = {"", ".COM", ".EXE", ".BAT", ".BTM"};
        auto find_in = [&name](const std::string& dir, FoundProgram& found) {
            for (const char* extension : kExtensions) {
                const std::string candidate = dir + name + extension;
                if (is_file(candidate)) {
                    found = found_at(candidate);
                    return true;
                }
            }
            return false;
        };
        FoundProgram found;
        if (find_in("", found)) return found;
        const bool has_directory = name.find_first_of("\\:") != std::string::npos;
        if (has_directory) return {};
        // PATH is read only now: most programs are found where they are
        // called, and its DOS form costs a look at every host directory.
        const std::string path = platform::get_environment("PATH");
        std::size_t pos = 0;
        while (pos <= path.size()) {
            std::size_t end = path.find(';', pos);
            if (end == std::string::npos) end = path.size();
            std::string dir(detail::trim_blanks(std::string_view(path).substr(pos, end - pos)));
            pos = end + 1;
            if (dir.empty()) continue;
            if (dir.back() != '\\' && dir.back() != ':') dir += '\\';
            if (find_in(dir, found)) return found;
        }
        if (name.find('/') == std::string::npos) {
            const std::string host = platform::find_host_program(name);
            if (!host.empty()) return {FoundProgram::Kind::host, host};
        }
        return {};
    }

    // ---- batch files --------------------------------------------------------

    void run_batch(std::string path, std::vector<std::string> parameters) {
        if (m_depth >= kMaxCallDepth) {
            fail("Batch files nested too deeply");
            return;
        }
        ++m_depth;
        Batch batch;
        bool load = true;
        while (load && !m_exit) {
            load = false;
            batch = Batch{};
            batch.path = path;
            batch.parameters = std::move(parameters);
            const std::int16_t error = platform::read_text_lines(path, batch.lines, kMaxBatchLine);
            if (error != platform::kDosOk) {
                fail("Batch file missing");
                break;
            }
            while (batch.next < batch.lines.size() && !m_exit) {
                const std::string line = batch.lines[batch.next++];
                const Flow flow = execute_line(line, &batch);
                if (flow == Flow::stop) break;
                if (flow == Flow::chain) {
                    path = batch.chain_path;
                    parameters = std::move(batch.chain_parameters);
                    load = true;
                    break;
                }
            }
        }
        --m_depth;
    }

    int m_errorlevel = 0;
    bool m_whole_run = false;      // the line is the whole run ("/C")
    std::size_t m_redirected = 0;  // handles redirected around the running command
    bool m_echo = true;
    bool m_exit = false;
    int m_depth = 0;    // batch files running through CALL
    int m_nesting = 0;  // commands running inside IF and CALL
};

// The line after "/C": one argument as it stands, or several joined by
// blanks (an argument that holds a blank, or is empty, quoted again).
bool line_from_arguments(const std::vector<std::string>& args, std::string& line) {
    if (args.empty() || args[0].size() < 2 || args[0][0] != '/' ||
        (args[0][1] != 'C' && args[0][1] != 'c')) {
        return false;
    }
    line = args[0].substr(2);
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool quote =
            args.size() > 2 && (arg.empty() || arg.find_first_of(" \t") != std::string::npos);
        if (!line.empty()) line += ' ';
        line += quote ? "\"" + arg + "\"" : arg;
    }
    return true;
}

}  // namespace

int run_command_processor(const std::vector<std::string>& args) {
    std::string line;
    if (!line_from_arguments(args, line)) {
        report("Usage: tuvkcmd /C command line");
        return 1;
    }
    // PAUSE reads its line byte by byte, so the rest of the input stays for
    // the programs that run after it.
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    CommandProcessor processor;
    processor.run_whole_line(line);
    return processor.errorlevel() & 0xFF;
}

}  // namespace command
