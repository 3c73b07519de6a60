// The command handler: the three commands the page may call, their argument
// extraction and their answers.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "commands/path_guard.hpp"
#include "records/records.hpp"

namespace sheafmill {

// A request body that is raw bytes rather than a JSON argument object.
struct RawBody {
    std::string bytes;
};

using CommandPayload = std::variant<Json, RawBody>;

struct CommandAnswer {
    enum class Kind { Bytes, Json, Error };
    Kind kind;
    std::string body;  // the bytes, the JSON text, or the error text
};

using Responder = std::function<void(CommandAnswer)>;

struct CommandRequest {
    std::string name;
    CommandPayload payload;
    Responder respond;  // takes exactly one answer
};

// Answers the request and returns true for one of the three command names;
// sends nothing and returns false for any other name.
bool invoke_handler(const CommandRequest& request, PdfAllowlist& allowlist);

// The rejection the caller sends when invoke_handler did not handle a name.
std::string command_not_found(std::string_view name);

void respond_pdf_bytes(const Responder& respond, Result<std::string> bytes);
void respond_image_file_info(const Responder& respond, const Result<ImageFileInfo>& info);

}  // namespace sheafmill
