// The harness's loopback mode, driven over real sockets.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// SHEAFMILL_BUILD_DIR is a string literal supplied by the build; each test runs the harness binary
// as a child process.
const std::string kHarness = std::string(SHEAFMILL_BUILD_DIR) + "/sheafmill-harness";

// status stays 0 when no reply line can be read; head excludes the blank line that ends it.
struct Reply {
    int status = 0;
    std::string head;
    std::string body;
};

class LoopbackServer : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/sheafmill-loopback-XXXXXX";
        dir_ = mkdtemp(tmpl);
        fs::create_directories(dir_ / "site" / "assets");
        write(dir_ / "site" / "index.html", "<!doctype html><title>t</title>");
        write(dir_ / "site" / "assets" / "app.js", "console.log(1)");
        // secret.pdf lies outside the served folder so that path escapes can be tried against it;
        // doc.pdf lies inside it.
        write(dir_ / "secret.pdf", "%PDF-1.4\n%%EOF\n");
        write(dir_ / "site" / "doc.pdf", "%PDF-1.4\n%%EOF\n");

        int to_child[2], from_child[2];
        ASSERT_EQ(pipe(to_child), 0);
        ASSERT_EQ(pipe(from_child), 0);
        child_ = fork();
        if (child_ == 0) {
            // The pipe ends become the child's stdin and stdout before exec; exit code 127 marks a
            // failed exec.
            dup2(to_child[0], 0);
            dup2(from_child[1], 1);
            close(to_child[1]);
            close(from_child[0]);
            std::string root = (dir_ / "site").string();
            execl(kHarness.c_str(), kHarness.c_str(), "--serve", "--root", root.c_str(), nullptr);
            _exit(127);
        }
        close(to_child[0]);
        close(from_child[1]);
        stdin_ = to_child[1];
        FILE* out = fdopen(from_child[0], "r");
        char line[256] = {};
        // The first line the server prints carries its port, and waiting for it also waits until
        // the socket is listening.
        ASSERT_NE(fgets(line, sizeof line, out), nullptr);
        ASSERT_EQ(std::sscanf(line, "listening on http://127.0.0.1:%d", &port_), 1) << line;
        fclose(out);
    }

    void TearDown() override {
        close(stdin_);  // the server ends when its stdin closes
        int status = 0;
        // Closing stdin ends the server's poll loop, so it exits through _Exit(0), the status
        // checked here.
        waitpid(child_, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        fs::remove_all(dir_);
    }

    static void write(const fs::path& path, std::string_view text) {
        std::ofstream(path, std::ios::binary) << text;
    }

    Reply request(const std::string& method, const std::string& target, const std::string& body = "") {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port_));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // Connection: close makes the server close after one reply, so the recv loop below ends at
        // end of stream.
        std::string text = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
                           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        EXPECT_EQ(send(fd, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
        std::string all;
        char buffer[4096];
        for (ssize_t got; (got = recv(fd, buffer, sizeof buffer, 0)) > 0;) all.append(buffer, got);
        close(fd);
        Reply reply;
        size_t split = all.find("\r\n\r\n");
        reply.head = all.substr(0, split);
        // With no blank line there is no body.
        reply.body = split == std::string::npos ? "" : all.substr(split + 4);
        std::sscanf(all.c_str(), "HTTP/1.1 %d", &reply.status);
        return reply;
    }

    fs::path dir_;
    pid_t child_ = -1;
    int stdin_ = -1;
    int port_ = 0;
};

TEST_F(LoopbackServer, ServesThePageWithTypesAndPolicy) {
    struct Case {
        std::string target;
        int status;
        std::string type;
    };
    for (const Case& c : {Case{"/", 200, "text/html"}, Case{"/index.html", 200, "text/html"},
                          Case{"/assets/app.js", 200, "text/javascript"}, Case{"/missing.css", 404, ""},
                          Case{"/../secret.pdf", 404, ""}, Case{"/%2e%2e/secret.pdf", 404, ""}}) {
        Reply reply = request("GET", c.target);
        EXPECT_EQ(reply.status, c.status) << c.target;
        if (c.status == 200) {
            EXPECT_NE(reply.head.find("Content-Type: " + c.type + "\r\n"), std::string::npos) << c.target;
            // Only file replies carry the policy, and every file reply does.
            EXPECT_NE(reply.head.find("Content-Security-Policy: default-src 'self'"), std::string::npos);
        }
    }
}

TEST_F(LoopbackServer, RunsCommandsWithOneAllowlist) {
    std::string pdf = (dir_ / "site" / "doc.pdf").string();
    // The arguments are JSON with the absolute path of a file inside the served folder; the reply
    // is its bytes unchanged.
    Reply bytes = request("POST", "/ipc/read_pdf_file", "{\"path\":\"" + pdf + "\"}");
    EXPECT_EQ(bytes.status, 200);
    EXPECT_NE(bytes.head.find("Content-Type: application/octet-stream"), std::string::npos);
    EXPECT_EQ(bytes.body, "%PDF-1.4\n%%EOF\n");

    // With no path the handler answers an error, sent as 400 with its text quoted as a JSON
    // string.
    Reply refused = request("POST", "/ipc/read_pdf_file", "{}");
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.body,
              "\"invalid args `path` for command `read_pdf_file`: command read_pdf_file missing required key path\"");

    // An unknown name makes invoke_handler return false, answered with the not-found text.
    Reply unknown = request("POST", "/ipc/read_pdf", "{}");
    EXPECT_EQ(unknown.body, "\"Command read_pdf not found\"");
}

TEST_F(LoopbackServer, AnswersDialogsFromTheQueueAndRecordsCalls) {
    EXPECT_EQ(request("POST", "/test/dialogs", R"({"open":[["/a.pdf","/b.pdf"]],"save":["/out.pdf"]})").status, 200);
    // %3A and %7C decode to ':' and '|'; this first open call takes the queued list whole as its
    // answer.
    EXPECT_EQ(request("POST", "/ipc/plugin%3Adialog%7Copen", R"({"options":{"multiple":true}})").body,
              R"(["/a.pdf","/b.pdf"])");
    // The open queue is now empty, so this call gets null, as a cancelled dialog would.
    EXPECT_EQ(request("POST", "/ipc/plugin%3Adialog%7Copen", R"({"options":{}})").body, "null");
    EXPECT_EQ(request("POST", "/ipc/plugin%3Adialog%7Csave", R"({"options":{"defaultPath":"x-edited.pdf"}})").body,
              R"("/out.pdf")");
    Reply calls = request("GET", "/test/dialogs");
    // Calls appear in arrival order, and the expected text puts "args" before "command" in each
    // object.
    EXPECT_EQ(calls.body,
              R"({"calls":[{"args":{"options":{"multiple":true}},"command":"plugin:dialog|open"},)"
              R"({"args":{"options":{}},"command":"plugin:dialog|open"},)"
              R"({"args":{"options":{"defaultPath":"x-edited.pdf"}},"command":"plugin:dialog|save"}]})");
}

}  // namespace
