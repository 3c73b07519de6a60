#include "commands/export_command.hpp"

#include <algorithm>
#include <memory>
#include <optional>

#include "pdf_assemble/assemble.hpp"
#include "pdf_assemble/export_hook.hpp"
#include "pdf_assemble/fast_road.hpp"
#include "pdf_assemble/mapped_file.hpp"
#include "pdf_assemble/source_file.hpp"
#include "pdf_edit/apply_edits.hpp"

namespace sheafmill {
namespace {

std::vector<std::string> distinct_source_ids(const std::vector<AssemblePageRef>& pages) {
    std::vector<std::string> ids;
    for (const AssemblePageRef& page : pages) {
        if (std::find(ids.begin(), ids.end(), page.sourceId) == ids.end()) ids.push_back(page.sourceId);
    }
    return ids;
}

// Checks and reads the source behind one id: known, a PDF, opened through
// read_pdf_file in this run, readable.
Result<LoadedSource> load_source(const PdfAllowlist& allowlist, const std::vector<SourcePathRef>& sources,
                                 const std::string& id) {
    auto ref = std::find_if(sources.begin(), sources.end(), [&](const SourcePathRef& s) { return s.id == id; });
    if (ref == sources.end()) return std::unexpected("Unknown source id '" + id + "'");
    auto canonical = validate_pdf_path(ref->path);
    if (!canonical) return std::unexpected(std::move(canonical.error()));
    if (!is_path_allowed(allowlist, *canonical)) {
        return std::unexpected("Source not opened in this session: " + *canonical);
    }
    auto bytes = map_whole_file(*canonical);
    if (!bytes) return std::unexpected("Failed to read " + *canonical + ": " + bytes.error());
    return LoadedSource{id, std::move(*bytes)};
}

// One source, its pages 1, 2, 3 … in order, none turned.
bool is_whole_single_source(const std::vector<std::string>& ids, const std::vector<AssemblePageRef>& pages) {
    if (ids.size() != 1) return false;
    for (size_t k = 0; k < pages.size(); ++k) {
        if (pages[k].sourcePage != k + 1 || pages[k].rotate % 360 != 0) return false;
    }
    return true;
}

// The document to edit: the single source as it is when it is exported
// whole and unchanged, else the assembled document. Only what the edits
// look into is built in the object model (scope); the rest is written from
// the sources' bytes.
Result<PdfDocument> document_to_edit(const std::vector<std::string>& ids, std::vector<LoadedSource> sources,
                                     const std::vector<AssemblePageRef>& pages, const ModelScope& scope) {
    if (is_whole_single_source(ids, pages)) {
        auto parsed = parse_pdf(sources.front().bytes);
        if (!parsed) return std::unexpected("Failed to parse PDF: " + parsed.error());
        auto count = page_count(*parsed);
        if (!count) return std::unexpected("Failed to parse PDF: " + count.error());
        if (*count == pages.size()) return whole_source_on_fast_road(std::move(*parsed), scope);
    }
    return assemble_document(AssembleInput{std::move(sources), pages}, scope);
}

// Whether the document to edit has a page for every entry of the page list:
// an edit addressed to one of them must find it, never be skipped.
Status holds_every_page(PdfDocument& document, std::size_t listed) {
    auto count = page_count(document);
    if (!count) return std::unexpected("Failed to read the pages of the document: " + count.error());
    if (*count != listed) {
        return std::unexpected("Failed to read the pages of the document: " + std::to_string(*count) + " of " +
                               std::to_string(listed) + " found");
    }
    return {};
}

// The edits with only the form values that have a field to go to: a value
// typed into a source that no page uses has none. With one source used, every
// value is that source's. Nothing when the edits can go as they are.
std::optional<PdfEdits> edits_of_used_sources(const PdfEdits& edits, const std::vector<std::string>& ids) {
    auto unused = [&](const FormValue& form) {
        return !form.sourceId.empty() && std::find(ids.begin(), ids.end(), form.sourceId) == ids.end();
    };
    auto changes = [&](const FormValue& form) { return unused(form) || (ids.size() == 1 && !form.sourceId.empty()); };
    if (std::none_of(edits.forms.begin(), edits.forms.end(), changes)) return std::nullopt;
    PdfEdits kept = edits;
    std::erase_if(kept.forms, unused);
    if (ids.size() == 1) {
        for (FormValue& form : kept.forms) form.sourceId.clear();
    }
    return kept;
}

// A source that changed or could not be read while the export ran is the
// cause of whatever failed after it was opened: its trouble, else error.
std::string trouble_or(const std::vector<std::shared_ptr<const SourceFile>>& files, std::string error) {
    for (const auto& file : files) {
        if (auto intact = file->intact(); !intact) return std::move(intact.error());
    }
    return error;
}

}  // namespace

Result<std::string> export_document(PdfAllowlist& allowlist, const ExportRequest& request) {
    if (request.pages.empty()) return std::unexpected(std::string("Nothing to export: no pages"));
    auto output_path = validate_export_path(request.outputPath);
    if (!output_path) return std::unexpected(std::move(output_path.error()));

    std::vector<std::string> ids = distinct_source_ids(request.pages);
    std::vector<LoadedSource> sources;
    std::vector<std::shared_ptr<const SourceFile>> files;
    for (const std::string& id : ids) {
        auto source = load_source(allowlist, request.sources, id);
        if (!source) return std::unexpected(std::move(source.error()));
        if (source->bytes.file()) files.push_back(source->bytes.file());
        sources.push_back(std::move(*source));
    }
    reach(ExportPoint::sources_opened);

    auto document = document_to_edit(ids, std::move(sources), request.pages, model_scope(request.edits));
    if (!document) return std::unexpected(trouble_or(files, std::move(document.error())));
    if (auto held = holds_every_page(*document, request.pages.size()); !held) return std::unexpected(held.error());
    std::optional<PdfEdits> kept = edits_of_used_sources(request.edits, ids);
    if (auto written = apply_edits(std::move(*document), kept ? *kept : request.edits, *output_path); !written) {
        return std::unexpected(trouble_or(files, std::move(written.error())));
    }
    return *output_path;
}

}  // namespace sheafmill
