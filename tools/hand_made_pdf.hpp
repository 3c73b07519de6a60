// For tests: small PDF files written by hand, object by object.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace sheafmill::testing {

// A PDF written object by object (object i + 1 is bodies[i]) with its table.
inline std::string pdf_of_objects(const std::vector<std::string>& bodies) {
    std::string body = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (const std::string& object : bodies) {
        offsets.push_back(body.size());
        body += std::to_string(offsets.size()) + " 0 obj\n" + object + "\nendobj\n";
    }
    size_t xref = body.size();
    body += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        body += line;
    }
    return body + "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
}

inline std::string stream_object(const std::string& data) {
    return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

}  // namespace sheafmill::testing
