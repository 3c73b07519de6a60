// The arguments of export_document: any JSON text goes through the command's
// own decoders (sources, pages, edits, output path) and its checks before any
// file is read. No source is ever opened here, so every answer is a failure
// text; the decoders of the edits are also run on the text's value directly,
// in object and in array form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "commands/command_handler.hpp"
#include "records/records.hpp"

namespace {

void decode_directly(const sheafmill::Json& value) {
    (void)sheafmill::decode_pdf_edits(value);
    if (value.is_array()) {
        (void)sheafmill::decode_source_path_refs(value);
        (void)sheafmill::decode_assemble_page_refs(value);
        (void)sheafmill::decode_text_box_edits(value);
        (void)sheafmill::decode_region_edits(value);
        (void)sheafmill::decode_highlight_edits(value);
        (void)sheafmill::decode_signature_edits(value);
        (void)sheafmill::decode_image_edits(value);
        (void)sheafmill::decode_form_values(value);
        (void)sheafmill::decode_strokes(value);
    }
    if (value.is_object()) {
        for (const auto& [key, member] : value.items()) (void)sheafmill::decode_pdf_edits(member);
    }
    (void)sheafmill::describe_json_value(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    sheafmill::Json value = sheafmill::Json::parse(text, nullptr, false);
    if (value.is_discarded()) return 0;

    decode_directly(value);

    int answers = 0;
    std::optional<sheafmill::CommandAnswer> answer;
    sheafmill::CommandRequest request{"export_document", value, [&](sheafmill::CommandAnswer a) {
                                          ++answers;
                                          answer = std::move(a);
                                      }};
    sheafmill::PdfAllowlist nothing_opened;
    if (!sheafmill::invoke_handler(request, nothing_opened)) std::abort();
    // Exactly one answer, and with no source opened it can only be a failure.
    if (answers != 1 || answer->kind != sheafmill::CommandAnswer::Kind::Error || answer->body.empty()) std::abort();
    return 0;
}
