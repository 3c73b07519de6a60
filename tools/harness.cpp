// The command harness: drives the program's command handler with one
// allowlist of opened documents for the whole run.
//
// Line mode (default): each line on stdin is one request,
//   {"cmd": name, "args": value, "saveTo": path}   (args absent: {})
//   {"cmd": name, "bytes": base64, ...}            (a raw byte body)
// and each answer is one line on stdout:
//   {"ok":true,"bytes":N,"sha256":"hex"}   raw bytes (also written to saveTo)
//   {"ok":true,"json":<the answer's JSON text as it stands>}
//   {"ok":false,"error":"text"}
//
// Loopback mode: `--serve --root <page build folder>` serves the page and the
// commands over HTTP on 127.0.0.1 until stdin closes (see loopback_server.cpp).
#include <iostream>
#include <string>
#include <string_view>

#include "tools/loopback_server.hpp"
#include "tools/request_line.hpp"

int main(int argc, char** argv) {
    if (argc == 4 && std::string_view(argv[1]) == "--serve" && std::string_view(argv[2]) == "--root") {
        return sheafmill::serve_loopback(argv[3]);
    }
    if (argc != 1) {
        std::cerr << "usage: sheafmill-harness [--serve --root <folder>]\n";
        return 2;
    }
    sheafmill::PdfAllowlist allowlist;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.empty()) continue;
        std::cout << sheafmill::run_request_line(line, allowlist) << '\n' << std::flush;
    }
    return 0;
}
