#include "records/system_error_text.hpp"

#include <cstring>

namespace sheafmill {

std::string system_error_text(int error_number) {
    char buffer[256];
    // The GNU strerror_r, which returns the message (not always in buffer).
    const char* message = ::strerror_r(error_number, buffer, sizeof buffer);
    return std::string(message) + " (os error " + std::to_string(error_number) + ")";
}

}  // namespace sheafmill
