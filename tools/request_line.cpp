// Harness request lines: see harness.cpp for their form.
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include <openssl/evp.h>

#include "tools/request_line.hpp"

#include "commands/command_handler.hpp"
#include "pdf_edit/base64.hpp"

namespace sheafmill {
namespace {

// Lowercase hex, high nibble first, so byte 0xa5 gives "a5"; SHA-256 makes length 32 and the text
// 64 characters.
std::string sha256_hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

// json_text quotes and escapes the text, so the error stays one JSON object on one line.
std::string error_line(std::string_view text) {
    return "{\"ok\":false,\"error\":" + json_text(text) + "}";
}

// Truncates any existing file; the stream state is checked after close, so write and flush
// failures both count.
Result<std::string> save_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) return std::unexpected("harness could not write " + path);
    return path;
}

// Byte answers never travel on the line, only their size and hash, after they are saved to saveTo
// if given; a failed save replaces the whole answer with an error.
std::string answer_line(const CommandAnswer& answer, const std::optional<std::string>& save_to) {
    switch (answer.kind) {
        case CommandAnswer::Kind::Bytes:
            if (save_to) {
                if (auto saved = save_bytes(*save_to, answer.body); !saved) return error_line(saved.error());
            }
            return "{\"ok\":true,\"bytes\":" + std::to_string(answer.body.size()) + ",\"sha256\":\"" +
                   sha256_hex(answer.body) + "\"}";
        case CommandAnswer::Kind::Json:
            // The body is already JSON text and is embedded as it is.
            return "{\"ok\":true,\"json\":" + answer.body + "}";
        case CommandAnswer::Kind::Error:
            return error_line(answer.body);
    }
    return error_line("harness: unknown answer");
}

}  // namespace

std::string run_request_line(const std::string& line, PdfAllowlist& allowlist) {
    Json request = parse_json_text(line);
    if (!request.is_object() || !request.contains("cmd") || !request["cmd"].is_string()) {
        return error_line("harness: a request is a JSON object with a string \"cmd\"");
    }
    std::optional<std::string> save_to;
    // A saveTo that is not a string is ignored.
    if (auto it = request.find("saveTo"); it != request.end() && it->is_string()) save_to = it->get<std::string>();

    CommandRequest command;
    command.name = request["cmd"].get<std::string>();
    // bytes takes precedence over args; a request with neither passes an empty object.
    if (auto bytes = request.find("bytes"); bytes != request.end()) {
        if (!bytes->is_string()) return error_line("harness: \"bytes\" must be base64 text");
        auto decoded = base64_decode(bytes->get<std::string>());
        if (!decoded) return error_line("harness: \"bytes\": " + decoded.error());
        command.payload = RawBody{std::move(*decoded)};
    } else if (auto args = request.find("args"); args != request.end()) {
        command.payload = *args;
    } else {
        command.payload = Json::object();
    }

    std::optional<CommandAnswer> answer;
    command.respond = [&answer](CommandAnswer a) { answer = std::move(a); };
    // A false return means no handler has that name, told apart from a handler that never called
    // respond.
    if (!invoke_handler(command, allowlist)) return error_line(command_not_found(command.name));
    if (!answer) return error_line("harness: the command sent no answer");
    return answer_line(*answer, save_to);
}

}  // namespace sheafmill

