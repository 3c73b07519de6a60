// The diagnostic log: one line per event on standard error, each behind the
// program's prefix; no levels, no timestamps. Fatal stops write without the
// prefix and end the process.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sheafmill {

inline constexpr std::string_view LOG_PREFIX = "[sheafmill] ";

// The exit status of a fatal stop.
inline constexpr int FATAL_EXIT_STATUS = 101;

// Writes LOG_PREFIX, the message and a line feed as one write.
void log_line(std::string_view message);

// Writes the message and a line feed without the prefix, as the report of a
// failure that is not the program's own diagnostic line.
void report_line(std::string_view message);

// Writes the message and a line feed without the prefix, then ends the
// process with FATAL_EXIT_STATUS.
[[noreturn]] void fatal_stop(std::string_view message);

// Where log lines go: a function taking one whole line (line feed included).
// The default writes to standard error; tests put their own in. Answers the
// writer that was in place.
using LogWriter = void (*)(std::string_view line);
LogWriter set_log_writer(LogWriter writer);

// A text value as a log line shows it: between double quotes, with double
// quotes, backslashes and control characters escaped by a backslash.
std::string quoted_text(std::string_view text);

// An optional text value: None, or Some("value") in the quoted form.
std::string optional_text(const std::optional<std::string>& value);

// The shortest decimal that reads back to the same number, without exponent
// and without a trailing ".0" (1 is "1", 1.25 is "1.25").
std::string shortest_decimal(double value);

}  // namespace sheafmill
