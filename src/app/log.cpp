/*
 * Sends diagnostic lines through one replaceable writer function, held in an atomic pointer that
 * defaults to a raw write on standard error. log_line and report_line build each whole line first,
 * so the writer receives it in a single call. fatal_stop reports, flushes stdio and exits at once.
 * The remaining functions format values for log lines: quoted and escaped text, an optional as
 * None or Some(...), and a double as its shortest fixed decimal.
 */
#include "app/log.hpp"

#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace sheafmill {
namespace {

// Loops because write may take only part of the line. An interrupted call is retried, and any
// other error silently drops the rest of the line.
void write_to_stderr(std::string_view line) {
    while (!line.empty()) {
        ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        line.remove_prefix(static_cast<std::size_t>(written));
    }
}

// An atomic function pointer lets set_log_writer swap the writer while other threads load it; each
// call uses whichever writer was current at the load.
std::atomic<LogWriter> current_writer{write_to_stderr};

void append_hex_escape(std::string& out, unsigned code) {
    std::array<char, 8> digits{};
    auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), code, 16);
    out += "\\u{";
    out.append(digits.data(), end);
    out += '}';
}

}  // namespace

void log_line(std::string_view message) {
    std::string line;
    line.reserve(LOG_PREFIX.size() + message.size() + 1);
    line += LOG_PREFIX;
    line += message;
    line += '\n';
    current_writer.load()(line);
}

void report_line(std::string_view message) {
    std::string line(message);
    line += '\n';
    current_writer.load()(line);
}

void fatal_stop(std::string_view message) {
    report_line(message);
    // std::_Exit runs no destructors or exit handlers and flushes nothing, so the stdio streams
    // are flushed by hand first.
    std::fflush(nullptr);
    std::_Exit(FATAL_EXIT_STATUS);
}

LogWriter set_log_writer(LogWriter writer) {
    // A null writer restores the default instead of being stored.
    return current_writer.exchange(writer ? writer : write_to_stderr);
}

std::string quoted_text(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '"':
                out += "\\\"";
                continue;
            case '\\':
                out += "\\\\";
                continue;
            case '\n':
                out += "\\n";
                continue;
            case '\r':
                out += "\\r";
                continue;
            case '\t':
                out += "\\t";
                continue;
            case '\0':
                out += "\\0";
                continue;
            default:
                break;
        }
        if (c < 0x20 || c == 0x7f) {
            append_hex_escape(out, c);
        } else if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
            // The C1 control characters U+0080 to U+009F.
            append_hex_escape(out, static_cast<unsigned char>(text[i + 1]));
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
    return out;
}

std::string optional_text(const std::optional<std::string>& value) {
    if (!value) return "None";
    return "Some(" + quoted_text(*value) + ")";
}

std::string shortest_decimal(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // With no precision given, to_chars in fixed format writes the shortest digits that read back
    // to the same double, never with an exponent. So 1e21 comes out with all its zeros and 1.0
    // comes out as "1".
    std::array<char, 400> digits{};
    auto [end, ec] =
        std::to_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed);
    return std::string(digits.data(), end);
}

}  // namespace sheafmill
