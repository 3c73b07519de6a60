// For tests: the requests that open a file and export a document through
// the harness, as JSON lines.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace sheafmill::testing {

inline std::string read_request(const std::string& path) {
    return nlohmann::json{{"cmd", "read_pdf_file"}, {"args", {{"path", path}}}}.dump();
}

inline std::string export_request(const nlohmann::json& sources, const nlohmann::json& pages,
                                  const std::string& output, const nlohmann::json& edits = nlohmann::json::object()) {
    return nlohmann::json{
        {"cmd", "export_document"},
        {"args", {{"sources", sources}, {"pages", pages}, {"edits", edits}, {"outputPath", output}}}}
        .dump();
}

}  // namespace sheafmill::testing
