// An answer to one request of the page, before it is handed to the web view.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sheafmill {

struct HttpResponse {
    int status = 200;
    std::string content_type;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The value of the first header with this name (exact case), or empty.
    std::string header(std::string_view name) const {
        for (const auto& [key, value] : headers) {
            if (key == name) return value;
        }
        return {};
    }
};

}  // namespace sheafmill
