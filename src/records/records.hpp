// The records exchanged between the page and the native core, and their
// decoders from JSON. Every decoder returns the record or one error text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/json_text.hpp"
#include "records/result.hpp"

namespace sheafmill {

struct SourcePathRef {
    std::string id;
    std::string path;
};

struct AssemblePageRef {
    std::string sourceId;
    std::uint32_t sourcePage = 0;
    std::uint32_t rotate = 0;
};

struct FormValue {
    std::string id;
    nlohmann::json value;
    // The page's id of the source whose form the value was typed into;
    // empty: the source of the first output page.
    std::string sourceId{};
};

struct NormRect {
    double x = 0, y = 0, w = 0, h = 0;
};

struct InkPoint {
    double x = 0, y = 0;
};

// The head shared by the five placed edits: the 1-based output page and the
// rectangle in page fractions, origin top left.
struct TextBoxEdit {
    std::uint32_t pageNumber = 0;
    double x = 0, y = 0, w = 0, h = 0;
    std::string text;
    double fontSize = 0;
    std::string color = "#111827";
    std::string background = "white";
};

struct HighlightEdit {
    std::uint32_t pageNumber = 0;
    double x = 0, y = 0, w = 0, h = 0;
    std::string color = "yellow";
    std::vector<NormRect> rects;
};

struct RegionEdit {
    std::uint32_t pageNumber = 0;
    double x = 0, y = 0, w = 0, h = 0;
};

using Stroke = std::vector<InkPoint>;

struct SignatureEdit {
    std::uint32_t pageNumber = 0;
    double x = 0, y = 0, w = 0, h = 0;
    double strokeWidth = 0.003;
    std::vector<Stroke> strokes;
};

struct ImageEdit {
    std::uint32_t pageNumber = 0;
    double x = 0, y = 0, w = 0, h = 0;
    std::string mime;
    std::string dataBase64;
};

struct PdfEdits {
    std::vector<FormValue> forms;
    std::vector<TextBoxEdit> textBoxes;
    std::vector<HighlightEdit> highlights;
    std::vector<RegionEdit> redactions;
    std::vector<SignatureEdit> signatures;
    std::vector<ImageEdit> images;
};

struct ImageFileInfo {
    std::string mime;
    std::string dataBase64;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// How a wrong value is named in an error text ("integer `5`", "map", ...).
std::string describe_json_value(const Json& value);

Result<SourcePathRef> decode_source_path_ref_object(const Json& value);
Result<SourcePathRef> decode_source_path_ref_array(const Json& value);
Result<std::vector<SourcePathRef>> decode_source_path_refs(const Json& value);

Result<AssemblePageRef> decode_assemble_page_ref_object(const Json& value);
Result<AssemblePageRef> decode_assemble_page_ref_array(const Json& value);
Result<std::vector<AssemblePageRef>> decode_assemble_page_refs(const Json& value);

Result<FormValue> decode_form_value_object(const Json& value);
Result<FormValue> decode_form_value_array(const Json& value);
Result<std::vector<FormValue>> decode_form_values(const Json& value);

Result<NormRect> decode_norm_rect_object(const Json& value);
Result<NormRect> decode_norm_rect_array(const Json& value);
Result<std::vector<NormRect>> decode_norm_rects(const Json& value);

Result<InkPoint> decode_ink_point_object(const Json& value);
Result<InkPoint> decode_ink_point_array(const Json& value);
Result<std::vector<InkPoint>> decode_ink_points(const Json& value);
Result<std::vector<Stroke>> decode_strokes(const Json& value);

Result<TextBoxEdit> decode_text_box_edit_object(const Json& value);
Result<TextBoxEdit> decode_text_box_edit_array(const Json& value);
Result<std::vector<TextBoxEdit>> decode_text_box_edits(const Json& value);

Result<HighlightEdit> decode_highlight_edit_object(const Json& value);
Result<HighlightEdit> decode_highlight_edit_array(const Json& value);
Result<std::vector<HighlightEdit>> decode_highlight_edits(const Json& value);

Result<RegionEdit> decode_region_edit_object(const Json& value);
Result<RegionEdit> decode_region_edit_array(const Json& value);
Result<std::vector<RegionEdit>> decode_region_edits(const Json& value);

Result<SignatureEdit> decode_signature_edit_object(const Json& value);
Result<SignatureEdit> decode_signature_edit_array(const Json& value);
Result<std::vector<SignatureEdit>> decode_signature_edits(const Json& value);

Result<ImageEdit> decode_image_edit_object(const Json& value);
Result<ImageEdit> decode_image_edit_array(const Json& value);
Result<std::vector<ImageEdit>> decode_image_edits(const Json& value);

Result<PdfEdits> decode_pdf_edits_object(const Json& value);
Result<PdfEdits> decode_pdf_edits_array(const Json& value);
// Object or array form by the value's kind.
Result<PdfEdits> decode_pdf_edits(const Json& value);

// Decoders of the plain field types, shared with the command arguments.
Result<std::string> decode_string(const Json& value);

// Compact JSON: {"mime":…,"dataBase64":…,"width":…,"height":…}.
std::string encode_image_file_info(const ImageFileInfo& info);

}  // namespace sheafmill
