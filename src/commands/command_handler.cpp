/*
 * Routes one named IPC command to its runner and sends the answer through the request's responder.
 * invoke_handler compares the name with three constants and hands the request to the matching
 * runner. Each runner pulls its arguments out with take_argument, which turns a bytes payload, a
 * missing key, a decoder error or an allocation failure into one invalid-args text. A runner that
 * gets all its arguments calls the command and answers once with Bytes, Json or Error.
 */
#include "commands/command_handler.hpp"

#include <new>
#include <utility>

#include "commands/export_command.hpp"
#include "commands/read_commands.hpp"

namespace sheafmill {
namespace {

constexpr std::string_view kReadPdfFile = "read_pdf_file";
constexpr std::string_view kReadImageFile = "read_image_file";
constexpr std::string_view kExportDocument = "export_document";

// Example: ("export_document", "edits", "boom") gives "invalid args `edits` for command
// `export_document`: boom", with the key quoted in backticks before the command.
std::string invalid_args(std::string_view command, std::string_view key, std::string_view message) {
    std::string text = "invalid args `";
    text += key;
    text += "` for command `";
    text += command;
    text += "`: ";
    text += message;
    return text;
}

// Takes the argument `key` of `command` out of the request and decodes it;
// every failure is the invalid-args text for that key.
template <class T, class Decoder>
Result<T> take_argument(const CommandRequest& request, std::string_view command, std::string_view key,
                        Decoder decode) {
    // Arguments can only be found in a JSON payload, so a raw bytes body fails at once for every
    // key.
    if (std::holds_alternative<RawBody>(request.payload)) {
        std::string message = "command ";
        message += command;
        message += " expected a value for key ";
        message += key;
        message += " but the IPC call used a bytes payload";
        return std::unexpected(invalid_args(command, key, message));
    }
    const Json& args = std::get<Json>(request.payload);
    // find is called only on an object; any other JSON value gets end() and so goes to the
    // missing-key branch.
    auto member = args.is_object() ? args.find(key) : args.end();
    if (!args.is_object() || member == args.end()) {
        std::string message = "command ";
        message += command;
        message += " missing required key ";
        message += key;
        return std::unexpected(invalid_args(command, key, message));
    }
    // Only std::bad_alloc is caught, so running out of memory while copying a large value becomes
    // an error answer rather than ending the program. Any other exception still passes out.
    try {
        Result<T> value = decode(*member);
        // A decoder's own error text is prefixed with the invalid-args header for this key, so the
        // caller always sees which key failed.
        if (!value) return std::unexpected(invalid_args(command, key, value.error()));
        return value;
    } catch (const std::bad_alloc&) {
        return std::unexpected(invalid_args(command, key, "not enough memory to decode the value"));
    }
}

// A list argument must be a JSON array before its elements are decoded.
template <class T, class ListDecoder>
auto array_of(ListDecoder decode) {
    // The decoder is captured by value, so the returned lambda stays valid after array_of returns.
    return [decode](const Json& value) -> Result<std::vector<T>> {
        if (!value.is_array()) {
            return std::unexpected("invalid type: " + describe_json_value(value) + ", expected a sequence");
        }
        return decode(value);
    };
}

void answer_error(const Responder& respond, std::string text) {
    respond(CommandAnswer{CommandAnswer::Kind::Error, std::move(text)});
}

void run_read_pdf_file(const CommandRequest& request, PdfAllowlist& allowlist) {
    auto path = take_argument<std::string>(request, kReadPdfFile, "path", decode_string);
    // Returning the void call sends exactly one error answer and skips the read.
    if (!path) return answer_error(request.respond, path.error());
    respond_pdf_bytes(request.respond, read_pdf_file(allowlist, *path));
}

void run_read_image_file(const CommandRequest& request) {
    auto path = take_argument<std::string>(request, kReadImageFile, "path", decode_string);
    if (!path) return answer_error(request.respond, path.error());
    respond_image_file_info(request.respond, read_image_file(*path));
}

// Keys are read in the order sources, pages, edits, outputPath. The first one that fails is the
// only one reported, and later keys are never decoded.
Result<ExportRequest> take_export_arguments(const CommandRequest& request) {
    ExportRequest out;
    auto sources = take_argument<std::vector<SourcePathRef>>(
        request, kExportDocument, "sources", array_of<SourcePathRef>(decode_source_path_refs));
    if (!sources) return std::unexpected(sources.error());
    out.sources = std::move(*sources);
    auto pages = take_argument<std::vector<AssemblePageRef>>(
        request, kExportDocument, "pages", array_of<AssemblePageRef>(decode_assemble_page_refs));
    if (!pages) return std::unexpected(pages.error());
    out.pages = std::move(*pages);
    auto edits = take_argument<PdfEdits>(request, kExportDocument, "edits", decode_pdf_edits);
    if (!edits) return std::unexpected(edits.error());
    out.edits = std::move(*edits);
    auto output_path = take_argument<std::string>(request, kExportDocument, "outputPath", decode_string);
    if (!output_path) return std::unexpected(output_path.error());
    out.outputPath = std::move(*output_path);
    return out;
}

void run_export_document(const CommandRequest& request, PdfAllowlist& allowlist) {
    auto export_request = take_export_arguments(request);
    if (!export_request) return answer_error(request.respond, export_request.error());
    auto output_path = export_document(allowlist, *export_request);
    if (!output_path) return answer_error(request.respond, output_path.error());
    // The output path goes back as JSON text through json_text rather than as bare text.
    request.respond(CommandAnswer{CommandAnswer::Kind::Json, json_text(*output_path)});
}

}  // namespace

// A name matching none of the constants sends no answer. The caller must then reply itself, for
// example with command_not_found.
bool invoke_handler(const CommandRequest& request, PdfAllowlist& allowlist) {
    if (request.name == kReadPdfFile) {
        run_read_pdf_file(request, allowlist);
    } else if (request.name == kReadImageFile) {
        run_read_image_file(request);
    } else if (request.name == kExportDocument) {
        run_export_document(request, allowlist);
    } else {
        return false;
    }
    return true;
}

std::string command_not_found(std::string_view name) {
    std::string text = "Command ";
    text += name;
    text += " not found";
    return text;
}

void respond_pdf_bytes(const Responder& respond, Result<std::string> bytes) {
    // The error text is moved out of the result, since the result is taken by value and not used
    // again.
    if (!bytes) return answer_error(respond, std::move(bytes.error()));
    respond(CommandAnswer{CommandAnswer::Kind::Bytes, std::move(*bytes)});
}

void respond_image_file_info(const Responder& respond, const Result<ImageFileInfo>& info) {
    if (!info) return answer_error(respond, info.error());
    respond(CommandAnswer{CommandAnswer::Kind::Json, encode_image_file_info(*info)});
}

}  // namespace sheafmill
