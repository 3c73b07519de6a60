// For tests: small PDF files written by hand, object by object.
#pragma once

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace sheafmill::testing {

// One object of a hand-made file: its number, generation and body.
struct PdfObject {
    int number;
    int generation = 0;
    std::string body;
};

// A PDF of the objects with a classic table, in which each number up to the
// highest that no object has is free; object 1 is the catalog.
inline std::string pdf_of_numbered_objects(std::vector<PdfObject> objects, const std::string& version = "1.7") {
    std::sort(objects.begin(), objects.end(), [](auto& a, auto& b) { return a.number < b.number; });
    std::string body = "%PDF-" + version + "\n";
    std::map<int, std::pair<size_t, int>> offsets;
    for (const PdfObject& object : objects) {
        offsets[object.number] = {body.size(), object.generation};
        body += std::to_string(object.number) + " " + std::to_string(object.generation) + " obj\n" + object.body +
                "\nendobj\n";
    }
    const int size = objects.empty() ? 1 : objects.back().number + 1;
    size_t xref = body.size();
    body += "xref\n0 " + std::to_string(size) + "\n";
    for (int n = 0; n < size; ++n) {
        char line[32];
        auto found = offsets.find(n);
        if (found == offsets.end()) {
            std::snprintf(line, sizeof line, "%010d %05d f \n", 0, n == 0 ? 65535 : 0);
        } else {
            std::snprintf(line, sizeof line, "%010zu %05d n \n", found->second.first, found->second.second);
        }
        body += line;
    }
    return body + "trailer\n<< /Size " + std::to_string(size) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) +
           "\n%%EOF\n";
}

// A PDF written object by object (object i + 1 is bodies[i]) with its table.
inline std::string pdf_of_objects(const std::vector<std::string>& bodies) {
    std::vector<PdfObject> objects;
    for (size_t i = 0; i < bodies.size(); ++i) objects.push_back({static_cast<int>(i + 1), 0, bodies[i]});
    return pdf_of_numbered_objects(objects, "1.4");
}

// A stream object of the data; dictionary holds its entries besides /Length.
inline std::string stream_object(const std::string& data, const std::string& dictionary = "") {
    return "<< " + (dictionary.empty() ? "" : dictionary + " ") + "/Length " + std::to_string(data.size()) +
           " >>\nstream\n" + data + "\nendstream";
}

}  // namespace sheafmill::testing
