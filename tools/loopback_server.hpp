// The harness's loopback mode: serves the built page and the program's
// commands over HTTP on 127.0.0.1, for driving the page in a browser.
#pragma once

#include <string>

namespace sheafmill {

// Serves until stdin closes. Prints "listening on http://127.0.0.1:<port>"
// once the socket is ready. Returns the process exit status.
int serve_loopback(const std::string& root);

}  // namespace sheafmill
