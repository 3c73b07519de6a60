// Loopback HTTP server of the harness.
//
//   GET  /<file>            a file of the page's build folder (/ is index.html),
//                           with its content type and the content-security policy
//   POST /ipc/<command>     the command with the JSON body as its arguments:
//                           200 + application/octet-stream for raw bytes,
//                           200 + application/json for a JSON answer,
//                           400 + a JSON string holding the error text
//   POST /test/dialogs      {"open": [answer…], "save": [answer…]} appends the
//                           answers that the next dialog calls take (an empty
//                           queue answers null, as a cancelled dialog does)
//   GET  /test/dialogs      {"calls": [{"command": …, "args": …}, …]}
//
// One thread per connection; commands run one at a time, as in the program.
#include "tools/loopback_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "commands/command_handler.hpp"

namespace sheafmill {
namespace {

namespace fs = std::filesystem;

// Sent only with files from serve_file, the one place that sets with_policy; command answers,
// errors and the test endpoints go without it.
constexpr std::string_view kPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; font-src 'self' data:; connect-src 'self'; "
    "worker-src 'self' blob:; object-src 'none'; base-uri 'self'; form-action 'self'; "
    "frame-src 'none'; media-src 'none'";

// One parsed request; keep_alive stays true unless a Connection header says close.
struct HttpRequest {
    std::string method;
    std::string target;
    std::string body;
    bool keep_alive = true;
};

// The defaults make a 200 JSON reply; with_policy adds the Content-Security-Policy header in
// send_response.
struct HttpResponse {
    int status = 200;
    std::string content_type = "application/json";
    std::string body;
    bool with_policy = false;
};

// Everything the connections share; every access holds `lock`.
struct ServerState {
    std::mutex lock;
    PdfAllowlist allowlist;
    // Answers queued by POST /test/dialogs and taken front first by answer_dialog, one queue for
    // open calls and one for save calls.
    std::deque<Json> open_answers;
    std::deque<Json> save_answers;
    // Every plugin:dialog call as {"command", "args"}, in arrival order, returned by GET
    // /test/dialogs and never cleared.
    Json calls = Json::array();
    // The canonical build folder set by serve_loopback; serve_file compares canonical file paths
    // against it component by component.
    fs::path root;
};

// Lowercases byte by byte; the cast to unsigned char keeps tolower defined for bytes above 127.
std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Turns each %XX into one byte, e.g. "/%2e%2e/x" becomes "/../x"; a % without two characters after
// it is copied as it is.
std::string percent_decode(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            unsigned value = 0;
            if (std::sscanf(std::string(text.substr(i + 1, 2)).c_str(), "%2x", &value) == 1) {
                out += static_cast<char>(value);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::string content_type_for(const fs::path& path) {
    std::string ext = lower(path.extension().string());
    if (ext == ".html") return "text/html";
    if (ext == ".js" || ext == ".mjs") return "text/javascript";
    if (ext == ".css") return "text/css";
    if (ext == ".svg") return "image/svg+xml";
    if (ext == ".png") return "image/png";
    if (ext == ".json") return "application/json";
    return "application/octet-stream";
}

HttpResponse error_response(int status, std::string_view text) {
    return HttpResponse{status, "application/json", json_text(Json(text)), false};
}

HttpResponse serve_file(const ServerState& state, std::string_view target) {
    // The query string is dropped before decoding, so "/app.js?v=1" serves app.js; decoding comes
    // before canonicalisation, so encoded dots are folded and checked like plain ones.
    std::string path = percent_decode(target.substr(0, target.find('?')));
    if (path == "/") path = "/index.html";
    // relative_path strips the leading slash, since appending an absolute path would replace root
    // rather than join it; weakly_canonical folds "..", so "/../secret.pdf" under root /t/site
    // becomes /t/secret.pdf.
    fs::path file = fs::weakly_canonical(state.root / fs::path(path).relative_path());
    // Root is a prefix of file only if mismatch reaches root's end: for /t/secret.pdf against
    // /t/site it stops at "secret.pdf" vs "site", giving 404, as a folder or a missing file also
    // does.
    auto [root_end, file_it] = std::mismatch(state.root.begin(), state.root.end(), file.begin(), file.end());
    if (root_end != state.root.end() || !fs::is_regular_file(file)) return error_response(404, "Not found");
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return HttpResponse{200, content_type_for(file), bytes.str(), true};
}

HttpResponse answer_dialog(ServerState& state, const std::string& command, const Json& args) {
    // Recorded before any queue is consulted, so unanswered calls also show in GET /test/dialogs.
    state.calls.push_back({{"command", command}, {"args", args}});
    std::deque<Json>* queue = nullptr;
    // Other plugin:dialog commands leave queue null and always answer null.
    if (command == "plugin:dialog|open") queue = &state.open_answers;
    if (command == "plugin:dialog|save") queue = &state.save_answers;
    Json answer = nullptr;
    if (queue && !queue->empty()) {
        answer = queue->front();
        queue->pop_front();
    }
    return HttpResponse{200, "application/json", json_text(answer), false};
}

HttpResponse run_command(ServerState& state, const std::string& command, const std::string& body) {
    // An empty body counts as {}; bad JSON text comes back as a discarded value, which the next
    // line turns into a 400.
    Json args = body.empty() ? Json::object() : parse_json_text(body);
    if (args.is_discarded()) return error_response(400, "The request body is not JSON");
    // Dialog commands never reach invoke_handler; the queues in state answer them.
    if (command.starts_with("plugin:dialog|")) return answer_dialog(state, command, args);

    std::optional<CommandAnswer> answer;
    // The respond callback fills answer; it must have run by the time invoke_handler returns, or
    // the reply is 500.
    CommandRequest request{command, args, [&answer](CommandAnswer a) { answer = std::move(a); }};
    // A false return means no handler has that name; the 400 body is the command_not_found text as
    // a JSON string.
    if (!invoke_handler(request, state.allowlist)) return error_response(400, command_not_found(command));
    if (!answer) return error_response(500, "The command sent no answer");
    switch (answer->kind) {
        case CommandAnswer::Kind::Bytes:
            return HttpResponse{200, "application/octet-stream", std::move(answer->body), false};
        case CommandAnswer::Kind::Json:
            return HttpResponse{200, "application/json", std::move(answer->body), false};
        case CommandAnswer::Kind::Error:
            return error_response(400, answer->body);
    }
    return error_response(500, "Unknown answer");
}

HttpResponse queue_dialog_answers(ServerState& state, const std::string& body) {
    // The final false makes bad JSON a discarded value instead of an exception; a discarded value
    // is not an object, so it gets 400.
    Json answers = Json::parse(body, nullptr, false);
    if (!answers.is_object()) return error_response(400, "Expected {\"open\": [...], \"save\": [...]}");
    // Missing keys count as empty arrays; each array element is one answer, so [["/a","/b"]]
    // queues a single answer that is itself a list.
    for (const auto& a : answers.value("open", Json::array())) state.open_answers.push_back(a);
    for (const auto& a : answers.value("save", Json::array())) state.save_answers.push_back(a);
    return HttpResponse{200, "application/json", "null", false};
}

HttpResponse handle(ServerState& state, const HttpRequest& request) {
    // Held for the whole request, file reads included, so commands and queue changes from
    // different connections never overlap.
    std::lock_guard guard(state.lock);
    const std::string& target = request.target;
    if (request.method == "POST" && target.starts_with("/ipc/")) {
        // The command name is decoded, so /ipc/plugin%3Adialog%7Copen names plugin:dialog|open.
        return run_command(state, percent_decode(target.substr(5)), request.body);
    }
    if (target == "/test/dialogs") {
        // Any method other than POST on this path reads the recorded calls.
        if (request.method == "POST") return queue_dialog_answers(state, request.body);
        return HttpResponse{200, "application/json", json_text(Json{{"calls", state.calls}}), false};
    }
    // Other paths, including /ipc/ under GET, are looked up as files.
    if (request.method == "GET") return serve_file(state, target);
    return error_response(405, "Method not allowed");
}

// Status text for the reply line; any code not listed, 500 included, reads Internal Server Error.
std::string_view reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 400: return "Bad Request";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        default: return "Internal Server Error";
    }
}

bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL makes a closed peer an error return rather than SIGPIPE; a short send
        // leaves the rest for the next turn of the loop.
        ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
}

bool send_response(int fd, const HttpResponse& response, bool keep_alive) {
    // Content-Length lets a keep-alive client find where the body ends; no-store keeps the browser
    // from reusing earlier files or command answers.
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + std::string(reason(response.status)) +
                       "\r\nContent-Type: " + response.content_type +
                       "\r\nContent-Length: " + std::to_string(response.body.size()) +
                       "\r\nCache-Control: no-store\r\nConnection: " + (keep_alive ? "keep-alive" : "close") + "\r\n";
    if (response.with_policy) head += "Content-Security-Policy: " + std::string(kPolicy) + "\r\n";
    head += "\r\n";
    return send_all(fd, head) && send_all(fd, response.body);
}

// Reads one request from the connection; `pending` carries bytes already
// received past the previous request.
std::optional<HttpRequest> read_request(int fd, std::string& pending) {
    size_t head_end;
    // Reads until the blank line that ends the head; a peer that closes first yields nullopt,
    // which ends the connection.
    while ((head_end = pending.find("\r\n\r\n")) == std::string::npos) {
        char buffer[65536];
        ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) return std::nullopt;
        pending.append(buffer, static_cast<size_t>(got));
    }
    std::istringstream head(pending.substr(0, head_end));
    HttpRequest request;
    std::string version, line;
    // The request line splits on whitespace; getline then drops the rest of that line, so the loop
    // below sees header lines only.
    head >> request.method >> request.target >> version;
    std::getline(head, line);
    size_t length = 0;
    while (std::getline(head, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = lower(line.substr(0, colon));
        // Only leading spaces are trimmed from a header value.
        size_t start = line.find_first_not_of(' ', colon + 1);
        std::string value = start == std::string::npos ? "" : line.substr(start);
        // Without Content-Length the body is empty.
        if (name == "content-length") length = std::strtoull(value.c_str(), nullptr, 10);
        if (name == "connection" && lower(value) == "close") request.keep_alive = false;
    }
    // Bytes past the head stay in pending: they start the body, and anything past the body belongs
    // to the next request on this connection.
    pending.erase(0, head_end + 4);
    while (pending.size() < length) {
        char buffer[65536];
        ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) return std::nullopt;
        pending.append(buffer, static_cast<size_t>(got));
    }
    request.body = pending.substr(0, length);
    pending.erase(0, length);
    return request;
}

// Serves requests in order on one socket until the peer closes, a send fails or a request asked
// for close, then closes the socket.
void serve_connection(ServerState& state, int fd) {
    std::string pending;
    while (auto request = read_request(fd, pending)) {
        HttpResponse response = handle(state, *request);
        if (!send_response(fd, response, request->keep_alive) || !request->keep_alive) break;
    }
    ::close(fd);
}

}  // namespace

int serve_loopback(const std::string& root) {
    ServerState state;
    std::error_code error;
    // canonical needs the folder to exist; serve_file's prefix test depends on root being
    // canonical as well.
    state.root = fs::canonical(root, error);
    if (error) {
        std::cerr << "no page build at " << root << "\n";
        return 2;
    }
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname then reads the chosen one back for the
    // printed line.
    address.sin_port = 0;
    socklen_t size = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 64) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        std::perror("loopback server");
        return 2;
    }
    // endl flushes, so a parent reading this through a pipe sees the port as soon as the socket is
    // listening.
    std::cout << "listening on http://127.0.0.1:" << ntohs(address.sin_port) << std::endl;

    pollfd watched[2] = {{listener, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    // Blocks until a connection or stdin activity; a poll error also ends serving.
    while (::poll(watched, 2, -1) >= 0) {
        if (watched[1].revents) {
            char byte;
            // Input bytes are read and dropped; end of input or a read error stops the server.
            if (::read(STDIN_FILENO, &byte, 1) <= 0) break;
        }
        if (watched[0].revents & POLLIN) {
            int connection = ::accept(listener, nullptr, nullptr);
            // Each connection gets a detached thread holding state by reference; handle's lock
            // orders their work.
            if (connection >= 0) std::thread(serve_connection, std::ref(state), connection).detach();
        }
    }
    ::close(listener);
    // state lives in this frame while detached threads still refer to it, so the process ends here
    // with status 0 instead of returning.
    std::_Exit(0);  // connection threads may still be blocked in recv
}

}  // namespace sheafmill
