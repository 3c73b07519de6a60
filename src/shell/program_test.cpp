// The real program on a virtual X display (Xvfb, 1920 x 1080): its start-up
// log, where its window goes, what the window shows, how it ends, and the
// page and command channel seen from inside the web view through
// WebKitWebDriver.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Last: Xlib defines macros (None, Bool, Status) that clash with the above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
namespace fs = std::filesystem;

// The build and source folders come from the compile definitions, so the test finds the binaries
// and ui/dist without arguments.
const fs::path kBuild = SHEAFMILL_BUILD_DIR;
const fs::path kSource = SHEAFMILL_SOURCE_DIR;

// Polls until the condition holds or the time is up; answers the condition.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    // The condition is tested once before the deadline check, so a zero limit still tries it once,
    // and a condition that turns true during the last sleep is still seen.
    auto end = std::chrono::steady_clock::now() + limit;
    while (true) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(50ms);
    }
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file yields an empty string, so reading a child's log before the
    // child has created it returns "".
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool tool_exists(const std::string& name) {
    // The name goes into the shell line unquoted, so it must be a plain word such as "Xvfb".
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// A child process with its standard error in a file; killed if still running
// when dropped.
class Child {
  public:
    // After fork, the child sets the extra variables on top of the inherited environment, sends
    // stdin and stdout to /dev/null, and sends stderr to a truncated file; the parent only records
    // the pid.
    Child(std::vector<std::string> argv, std::map<std::string, std::string> env, fs::path stderr_path,
          int keep_fd = -1)
        : stderr_path_(std::move(stderr_path)) {
        pid_ = fork();
        if (pid_ == 0) {
            for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
            int err = open(stderr_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(err, 2);
            // Clearing the descriptor flags keeps keep_fd open across exec; Xvfb writes its
            // display number to that descriptor.
            if (keep_fd >= 0) fcntl(keep_fd, F_SETFD, 0);
            // Ends with the test, however the test ends.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            std::vector<char*> args;
            for (auto& arg : argv) args.push_back(arg.data());
            args.push_back(nullptr);
            // execvp searches PATH; if it fails, the child exits with 127, which poll then
            // reports.
            execvp(args[0], args.data());
            _exit(127);
        }
    }
    ~Child() {
        // The destructor kills and reaps only a process that poll has not already seen exit; after
        // a failed fork pid_ is -1 and it does nothing.
        if (pid_ > 0 && !status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    std::string stderr_text() const { return read_file(stderr_path_); }

    // The exit status once the process has ended, or none while it runs.
    std::optional<int> poll() {
        // The status is cached because a reaped pid must not be waited on again.
        if (status_) return status_;
        int raw = 0;
        if (waitpid(pid_, &raw, WNOHANG) == pid_)
            status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        return status_;
    }
    std::optional<int> wait_for_exit(std::chrono::milliseconds limit) {
        // The timeout result is ignored and poll runs once more, so an exit just after the limit
        // still counts.
        wait_until([&] { return poll().has_value(); }, limit);
        return poll();
    }
    void terminate() {
        // SIGTERM is sent once, then the method waits up to 5 s; a process that outlives that is
        // killed by the destructor.
        if (!poll()) kill(pid_, SIGTERM);
        wait_for_exit(5s);
    }

  private:
    pid_t pid_ = -1;
    fs::path stderr_path_;
    std::optional<int> status_;
};

// A folder of its own for each test's files.
fs::path scratch_folder() {
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    // For example, build/test-output/ProgramTest.WithoutADisplayTheBuildFailsWith101; it is
    // emptied first so no files from an earlier run remain.
    fs::path folder = kBuild / "test-output" / (std::string(test->test_suite_name()) + "." + test->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// A virtual X display of 1920 x 1080 on a free display number.
class VirtualDisplay {
  public:
    explicit VirtualDisplay(const fs::path& folder) {
        int pipe_fds[2];
        if (pipe(pipe_fds) != 0) return;
        // With -displayfd, Xvfb picks a free display number itself and writes it, followed by a
        // newline, to the given descriptor.
        server_.emplace(std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(pipe_fds[1]), "-screen",
                                                 "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"},
                        std::map<std::string, std::string>{}, folder / "xvfb.log", pipe_fds[1]);
        // The parent closes its copy of the write end so that read sees end of file if Xvfb exits
        // without writing; otherwise read would block forever.
        close(pipe_fds[1]);
        std::string number;
        char c = 0;
        while (read(pipe_fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(pipe_fds[0]);
        if (!number.empty()) name_ = ":" + number;
        // display_ stays null on any failure, and ProgramTest::SetUp asserts on that.
        if (!name_.empty()) display_ = XOpenDisplay(name_.c_str());
    }
    ~VirtualDisplay() {
        if (display_) XCloseDisplay(display_);
        // The client connection is closed before the server stops.
        if (server_) server_->terminate();
    }
    const std::string& name() const { return name_; }
    Display* x() const { return display_; }

  private:
    std::optional<Child> server_;
    std::string name_;
    Display* display_ = nullptr;
};

struct WindowGeometry {
    Window id = 0;
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
};

std::string window_title(Display* x, Window window) {
    char* name = nullptr;
    std::string title;
    // XFetchName returns nonzero only when the window has a name; an untitled window gives "".
    if (XFetchName(x, window, &name) && name) title = name;
    if (name) XFree(name);
    return title;
}

// The mapped top-level windows with this title.
std::vector<WindowGeometry> viewable_windows(Display* x, const std::string& title) {
    std::vector<WindowGeometry> found;
    Window root = DefaultRootWindow(x);
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    // XSync makes the server finish earlier requests, so the map states read below are current.
    XSync(x, False);
    // Only direct children of the root are examined; with no window manager running, top-level
    // windows are not reparented into frames.
    if (!XQueryTree(x, root, &root, &parent, &children, &count)) return found;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        // Windows that are unmapped, or whose attributes cannot be read, are skipped.
        if (!XGetWindowAttributes(x, children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        if (window_title(x, children[i]) != title) continue;
        int root_x = 0;
        int root_y = 0;
        Window child = 0;
        // The window's origin (0, 0) is translated into root coordinates, giving its position on
        // screen.
        XTranslateCoordinates(x, children[i], root, 0, 0, &root_x, &root_y, &child);
        found.push_back({children[i], root_x, root_y, static_cast<unsigned>(attributes.width),
                         static_cast<unsigned>(attributes.height)});
    }
    if (children) XFree(children);
    return found;
}

// What a screenshot of a screen area holds: how many distinct colours and
// how many pixels differ from the most common colour.
struct PixelSummary {
    std::size_t distinct_colours = 0;
    double share_off_background = 0;
};

PixelSummary summarise_area(Display* x, const WindowGeometry& area) {
    PixelSummary summary;
    // The image is read from the root window, so it holds whatever is on top in that area, not
    // only the window's own contents.
    XImage* image =
        XGetImage(x, DefaultRootWindow(x), area.x, area.y, area.width, area.height, AllPlanes, ZPixmap);
    if (image == nullptr) return summary;
    std::map<unsigned long, std::size_t> counts;
    // Every second pixel in each direction is sampled (a quarter of the area), with colours masked
    // to their low 24 bits.
    for (unsigned row = 0; row < area.height; row += 2) {
        for (unsigned column = 0; column < area.width; column += 2)
            ++counts[XGetPixel(image, column, row) & 0xffffff];
    }
    XDestroyImage(image);
    std::size_t total = 0;
    std::size_t most = 0;
    for (const auto& [colour, count] : counts) {
        total += count;
        most = std::max(most, count);
    }
    summary.distinct_colours = counts.size();
    // For example, 1000 samples with 990 in the commonest colour give 0.01; an empty image gives
    // 0.
    summary.share_off_background = total ? 1.0 - static_cast<double>(most) / total : 0;
    return summary;
}

// How many top-level windows are on screen, whatever their titles.
std::size_t viewable_window_count(Display* x) {
    Window root = DefaultRootWindow(x);
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::size_t viewable = 0;
    XSync(x, False);
    // Unlike viewable_windows, this counts every mapped top-level window, dialogs included.
    if (!XQueryTree(x, root, &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(x, children[i], &attributes) && attributes.map_state == IsViewable)
            ++viewable;
    }
    if (children) XFree(children);
    return viewable;
}

// Asks the window to close, as a window manager's close button does.
void request_close(Display* x, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    // A WM_PROTOCOLS client message carrying WM_DELETE_WINDOW goes straight to the window with no
    // event mask, so it is delivered to the window's owning client.
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(x, window, False, NoEventMask, &event);
    XFlush(x);
}

std::size_t count_of(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

// These lines are logged each time the window is presented: 360 = (1920 − 1200) / 2 and 140 =
// (1080 − 800) / 2, so a 1200x800 window is centred on the only monitor.
std::vector<std::string> presentation_lines() {
    return {
        "[sheafmill] monitor 0: origin=(0, 0), size=1920x1080, scale=1",
        "[sheafmill] using cursor monitor at (0, 0)",
        "[sheafmill] placing on monitor 1920x1080 at (360, 140)",
        "[sheafmill] inner size: 1200x800",
        "[sheafmill] window presented",
    };
}

class ProgramTest : public testing::Test {
  protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb"}) {
            // A missing Xvfb skips the test rather than failing it.
            if (!tool_exists(tool)) GTEST_SKIP() << tool << " is not installed (tools/setup.sh installs it)";
        }
        folder_ = scratch_folder();
        // The program is to see no Wayland display, only the virtual X one.
        unsetenv("WAYLAND_DISPLAY");
        for (const char* sub : {"home/.config", "home/.local/share", "home/.cache"})
            fs::create_directories(folder_ / sub);
        display_.emplace(folder_);
        // The assertion is fatal, because every later step dereferences display_->x().
        ASSERT_NE(display_->x(), nullptr) << "the virtual display did not start";
    }

    std::map<std::string, std::string> environment() const {
        // A sanitizer build's leak report at exit would turn status 0 into 1.
        // No settings daemon here: the file chooser keeps its settings in
        // memory. Its recent files go to the test's own home.
        fs::path home = folder_ / "home";
        // Each variable overrides the inherited one in the child only, through Child's setenv.
        return {{"DISPLAY", display_->name()},
                {"GDK_BACKEND", "x11"},
                {"HOME", home.string()},
                {"XDG_CONFIG_HOME", (home / ".config").string()},
                {"XDG_DATA_HOME", (home / ".local" / "share").string()},
                {"XDG_CACHE_HOME", (home / ".cache").string()},
                {"GSETTINGS_BACKEND", "memory"},
                {"ASAN_OPTIONS", "detect_leaks=0"}};
    }

    fs::path folder_;
    std::optional<VirtualDisplay> display_;
};

TEST_F(ProgramTest, StartsOnTheMonitorShowsThePageAndEndsWithZeroWhenClosed) {
    // The program runs with no arguments; its standard error is the log checked below.
    Child program({(kBuild / "sheafmill").string()}, environment(), folder_ / "stderr.txt");

    // The page loads, and the last of the three re-presentations comes 5 s
    // after setup.
    ASSERT_TRUE(wait_until(
        [&] {
            std::string log = program.stderr_text();
            return log.find("re-present after 3000ms") != std::string::npos &&
                   log.find("page load finished") != std::string::npos;
        },
        60s))
        << program.stderr_text();
    // The program's own lines (libraries may write theirs in between).
    std::vector<std::string> lines;
    // Lines without the prefix come from libraries and are dropped before the order is compared.
    for (const std::string& line : lines_of(program.stderr_text())) {
        if (line.starts_with("[sheafmill] ")) lines.push_back(line);
    }

    std::vector<std::string> start = {
        "[sheafmill] setup start DISPLAY=Some(\"" + display_->name() +
            "\") WAYLAND_DISPLAY=None GDK_BACKEND=Some(\"x11\")",
        "[sheafmill] building webview window\u2026",
        "[sheafmill] webview window built",
    };
    for (const std::string& line : presentation_lines()) start.push_back(line);
    start.push_back("[sheafmill] run event: Ready");
    // The size is asserted first, so the prefix copy below never reads past the end.
    ASSERT_GE(lines.size(), start.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + start.size()), start);
    // Ready is logged exactly once, although the window is presented several times.
    EXPECT_EQ(count_of(lines, "[sheafmill] run event: Ready"), 1u);

    // Each finished page load presents the window again in full.
    auto load =
        std::find(lines.begin(), lines.end(), "[sheafmill] page load finished \u2014 re-presenting window");
    ASSERT_NE(load, lines.end());
    std::vector<std::string> after_load;
    // The five lines after the load are collected while skipping re-present lines, which timers
    // may log in between.
    for (auto it = load + 1; it != lines.end() && after_load.size() < presentation_lines().size(); ++it) {
        if (!it->starts_with("[sheafmill] re-present after ")) after_load.push_back(*it);
    }
    EXPECT_EQ(after_load, presentation_lines());

    std::vector<std::string> represents;
    for (const std::string& line : lines) {
        if (line.starts_with("[sheafmill] re-present after ")) represents.push_back(line);
    }
    // Exactly these three re-presentations are expected.
    EXPECT_EQ(represents, (std::vector<std::string>{"[sheafmill] re-present after 500ms",
                                                    "[sheafmill] re-present after 1500ms",
                                                    "[sheafmill] re-present after 3000ms"}));

    std::vector<WindowGeometry> windows = viewable_windows(display_->x(), "Sheafmill");
    // A second mapped window with the same title would fail the test here.
    ASSERT_EQ(windows.size(), 1u);
    const WindowGeometry& window = windows.front();
    EXPECT_EQ(window.width, 1200u);
    EXPECT_EQ(window.height, 800u);
    EXPECT_EQ(window.x, 360);
    EXPECT_EQ(window.y, 140);

    // The page has been drawn: text and controls, not one flat colour.
    ASSERT_TRUE(wait_until([&] { return summarise_area(display_->x(), window).distinct_colours > 20; }, 20s));
    PixelSummary shown = summarise_area(display_->x(), window);
    // More than 0.2% of the sampled pixels must differ from the commonest colour.
    EXPECT_GT(shown.share_off_background, 0.002) << shown.distinct_colours << " colours";

    // The log length is recorded before closing, so anything written during shutdown makes the
    // check below fail and prints the extra text.
    std::size_t logged = program.stderr_text().size();
    request_close(display_->x(), window.id);
    EXPECT_EQ(program.wait_for_exit(20s), std::optional<int>(0));
    EXPECT_EQ(program.stderr_text().size(), logged) << program.stderr_text().substr(logged);
}

TEST_F(ProgramTest, FailingContextBuilderEndsWith101BeforeAnyWindow) {
    Child program({(kBuild / "sheafmill-failing-context").string()}, environment(), folder_ / "stderr.txt");
    bool window_seen = false;
    wait_until(
        [&] {
            // window_seen is sticky across polls, so a window shown only briefly is still caught
            // at 50 ms resolution.
            window_seen = window_seen || !viewable_windows(display_->x(), "Sheafmill").empty();
            return program.poll().has_value();
        },
        30s);
    // 101 is the status expected when the context cannot be created, and stderr must hold only the
    // two lines below.
    EXPECT_EQ(program.poll(), std::optional<int>(101));
    EXPECT_FALSE(window_seen);
    EXPECT_EQ(lines_of(program.stderr_text()),
              (std::vector<std::string>{"thread 'create-context' failed: no context in this test",
                                        "failed to create the application context"}));
}

TEST_F(ProgramTest, WithoutADisplayTheBuildFailsWith101) {
    // The environment is built by hand so that DISPLAY names a display that cannot be opened.
    Child program({(kBuild / "sheafmill").string()}, {{"DISPLAY", ":0.invalid"}, {"GDK_BACKEND", "x11"}},
                  folder_ / "stderr.txt");
    EXPECT_EQ(program.wait_for_exit(30s), std::optional<int>(101));
    EXPECT_NE(program.stderr_text().find("error while building the application: cannot open the display"),
              std::string::npos)
        << program.stderr_text();
}

// ---- Inside the web view, through WebKitWebDriver ----

struct HttpAnswer {
    int status = 0;
    std::string body;
};

// One HTTP/1.1 request to the local driver.
HttpAnswer http_request(int port, const std::string& method, const std::string& path,
                        const std::string& body = "") {
    // An answer with status 0 and an empty body means the connection failed or the reply had no
    // complete head.
    HttpAnswer answer;
    int sock = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(sock);
        return answer;
    }
    // Connection: close makes the server end the stream, which is what ends the recv loop below.
    std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (method == "POST") {
        request +=
            "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    }
    request += "\r\n" + body;
    for (std::size_t sent = 0; sent < request.size();) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would
        // end the test process.
        ssize_t n = send(sock, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    std::string raw;
    char buffer[8192];
    for (ssize_t n; (n = recv(sock, buffer, sizeof buffer, 0)) > 0;)
        raw.append(buffer, static_cast<std::size_t>(n));
    close(sock);

    std::size_t head_end = raw.find("\r\n\r\n");
    if (head_end == std::string::npos || raw.size() < 12) return answer;
    // In "HTTP/1.1 200 OK", characters 9 to 11 are the status code.
    answer.status = std::atoi(raw.substr(9, 3).c_str());
    std::string head = raw.substr(0, head_end);
    std::string rest = raw.substr(head_end + 4);
    // The head is lowercased so the header match ignores case.
    for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (head.find("transfer-encoding: chunked") == std::string::npos) {
        answer.body = rest;
        return answer;
    }
    // Each chunk is a hex size line, the data, then CRLF, so "5\r\nhello\r\n0\r\n\r\n" gives
    // "hello"; a zero size ends the body.
    for (std::size_t at = 0; at < rest.size();) {
        std::size_t line_end = rest.find("\r\n", at);
        if (line_end == std::string::npos) break;
        std::size_t size = std::stoul(rest.substr(at, line_end - at), nullptr, 16);
        if (size == 0) break;
        answer.body += rest.substr(line_end + 2, size);
        at = line_end + 2 + size + 2;
    }
    return answer;
}

int free_port() {
    int sock = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Binding to port 0 lets the kernel pick a free port, which is released again before the
    // driver binds it.
    bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length);
    close(sock);
    return ntohs(address.sin_port);
}

class WebDriverTest : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        // A skip or fatal failure in the base SetUp only ends that call, so it must be checked
        // here before going on.
        if (IsSkipped() || HasFatalFailure()) return;
        if (!tool_exists("WebKitWebDriver")) {
            GTEST_SKIP() << "WebKitWebDriver is not installed (tools/setup.sh installs webkit2gtk-driver)";
        }
        port_ = free_port();
        driver_.emplace(std::vector<std::string>{"WebKitWebDriver", "--port=" + std::to_string(port_)},
                        environment(), folder_ / "driver.txt");
        ASSERT_TRUE(wait_until([&] { return http_request(port_, "GET", "/status").status == 200; }, 30s))
            << "the driver did not start";

        // webkitgtk:browserOptions tells the driver which binary to start and which arguments to
        // pass it.
        Json capabilities = {
            {"capabilities",
             {{"alwaysMatch",
               {{"webkitgtk:browserOptions",
                 {{"binary", (kBuild / "sheafmill").string()}, {"args", {"--automation"}}}}}}}}};
        HttpAnswer created = http_request(port_, "POST", "/session", capabilities.dump());
        ASSERT_EQ(created.status, 200) << created.body;
        // The session id is kept so that every later command and TearDown can address this
        // session.
        session_ = Json::parse(created.body)["value"]["sessionId"].get<std::string>();
        // The page's script has run once the header is there.
        ASSERT_TRUE(wait_until(
            [&] { return script("return document.querySelector('header') !== null") == true; }, 30s));
    }
    void TearDown() override {
        // The session is deleted before the driver stops; a SetUp that failed before creating one
        // skips this step.
        if (!session_.empty()) http_request(port_, "DELETE", "/session/" + session_);
        if (driver_) driver_->terminate();
    }

    Json command(const std::string& method, const std::string& path, const Json& body = Json::object()) {
        HttpAnswer answer = http_request(port_, method, "/session/" + session_ + path,
                                         method == "POST" ? body.dump() : std::string());
        Json parsed = Json::parse(answer.body, nullptr, false);
        // WebDriver wraps every result in "value", so callers get the payload itself.
        return parsed.is_discarded() ? Json() : parsed["value"];
    }
    Json script(const std::string& body) {
        return command("POST", "/execute/sync", {{"script", body}, {"args", Json::array()}});
    }
    // Runs an async function body; its result (or failure text) is the answer.
    Json async_script(const std::string& body) {
        // For async scripts WebDriver passes a completion callback as the last argument; the body
        // runs inside an async function, and a rejection is turned into {failed: text}.
        std::string wrapped =
            "const done = arguments[arguments.length - 1];"
            "(async () => {" +
            body + "})().then(done, (e) => done({ failed: String(e) }));";
        return command("POST", "/execute/async", {{"script", wrapped}, {"args", Json::array()}});
    }

    int port_ = 0;
    std::optional<Child> driver_;
    std::string session_;
};

TEST_F(WebDriverTest, ReadsThePageTitleAndHeader) {
    EXPECT_EQ(command("GET", "/title"), "Sheafmill");
    Json header = command("POST", "/element", {{"using", "css selector"}, {"value", "header"}});
    ASSERT_TRUE(header.is_object()) << header.dump();
    // A found element is an object with a single key whose value is the element id, so the first
    // value is used.
    std::string element = header.begin().value().get<std::string>();
    EXPECT_NE(command("GET", "/element/" + element + "/text").get<std::string>().find("Sheafmill"),
              std::string::npos);
    EXPECT_EQ(command("GET", "/url"), "sheafmill://localhost/index.html");

    // The web view stays on the application's own page: a navigation
    // elsewhere is dropped, and the page (and this script) lives on.
    EXPECT_EQ(async_script("location.href = 'https://example.invalid/';"
                           "await new Promise((r) => setTimeout(r, 500));"
                           "return location.href;"),
              "sheafmill://localhost/index.html");
}

TEST_F(WebDriverTest, ServesEveryAssetWithItsTypeAndThePolicy) {
    std::set<std::string> keys;
    // Every file under ui/dist becomes a key such as "/index.html".
    for (const auto& entry : fs::recursive_directory_iterator(kSource / "ui" / "dist")) {
        if (entry.is_regular_file())
            keys.insert("/" + fs::relative(entry.path(), kSource / "ui" / "dist").string());
    }
    ASSERT_TRUE(keys.contains("/index.html"));
    // The loop fetches every asset; sum is a 32-bit rolling hash (start 7, times 31 plus each
    // byte), used to compare the two icon copies.
    Json answers = async_script(
        "const out = {};"
        "for (const key of " +
        Json(keys).dump() +
        ") {"
        "  const r = await fetch(key);"
        "  const bytes = new Uint8Array(await r.arrayBuffer());"
        "  out[key] = { status: r.status, type: r.headers.get('Content-Type'),"
        "    policy: r.headers.get('Content-Security-Policy'), size: bytes.length,"
        "    sum: bytes.reduce((a, b) => (a * 31 + b) >>> 0, 7) };"
        "}"
        "const missing = await fetch('/assets/none.js');"
        "out.missing = missing.status;"
        "return out;");
    ASSERT_TRUE(answers.is_object()) << answers.dump();
    // The expected type follows the extension; any other file is expected as
    // application/octet-stream.
    auto expected_type = [](const std::string& key) -> std::string {
        if (key.ends_with(".html")) return "text/html";
        if (key.ends_with(".js") || key.ends_with(".mjs")) return "text/javascript";
        if (key.ends_with(".css")) return "text/css";
        if (key.ends_with(".svg")) return "image/svg+xml";
        return "application/octet-stream";
    };
    std::optional<Json> icon_at_root;
    for (const std::string& key : keys) {
        SCOPED_TRACE(key);
        Json answer = answers[key];
        EXPECT_EQ(answer["status"], 200);
        EXPECT_EQ(answer["type"], expected_type(key));
        std::error_code no_file;
        // The error_code overload avoids an exception for a missing file.
        EXPECT_EQ(answer["size"], fs::file_size(kSource / "ui" / "dist" / key.substr(1), no_file));
        std::string policy = answer["policy"].is_string() ? answer["policy"].get<std::string>() : "";
        EXPECT_TRUE(policy.starts_with("default-src 'self'; script-src 'self' 'sha256-")) << policy;
        EXPECT_TRUE(policy.ends_with("; frame-src 'none'; media-src 'none'")) << policy;
        if (key == "/sheafmill-icon.svg") icon_at_root = answer;
    }
    EXPECT_EQ(answers["missing"], 404);

    // The icon under the assets folder is the same file as the one at the root.
    ASSERT_TRUE(icon_at_root.has_value());
    std::size_t icon_copies = 0;
    for (const std::string& key : keys) {
        // Only files whose names start with "/assets/sheafmill-icon-" count as copies of the icon,
        // and exactly one is expected.
        if (!key.starts_with("/assets/sheafmill-icon-")) continue;
        ++icon_copies;
        Json copy = answers[key];
        EXPECT_EQ(copy["sum"], icon_at_root->at("sum")) << key;
        EXPECT_EQ(copy["size"], icon_at_root->at("size")) << key;
    }
    EXPECT_EQ(icon_copies, 1u);

    // The policy holds: an inline script does not run.
    EXPECT_EQ(async_script("const s = document.createElement('script');"
                           "s.textContent = 'window.inlineRan = true';"
                           "document.head.appendChild(s);"
                           "await new Promise((r) => setTimeout(r, 50));"
                           "return window.inlineRan === undefined;"),
              true);
}

TEST_F(WebDriverTest, CommandsAnswerThePageAndConfirmIsRefused) {
    // The plug-in's confirm replaces the page's own, and the capability
    // does not grant it.
    Json confirm = async_script("return await window.confirm('Replace?');");
    ASSERT_TRUE(confirm.is_object()) << confirm.dump();
    EXPECT_EQ(confirm["failed"],
              "Command plugin:dialog|confirm not allowed by the capabilities of window main");

    // An allowed command resolves with its value; the refused and unknown commands below reject
    // with the exact texts shown.
    EXPECT_EQ(async_script("return await window.__SHEAFMILL_IPC__.invoke('plugin:app|version');"), "0.1.0");
    EXPECT_EQ(
        async_script("return await window.__SHEAFMILL_IPC__.invoke('plugin:dialog|nothing');")["failed"],
        "Command plugin:dialog|nothing not allowed by the capabilities of window main");
    EXPECT_EQ(async_script("return await window.__SHEAFMILL_IPC__.invoke('no_such_command');")["failed"],
              "Command no_such_command not found");
    EXPECT_EQ(
        async_script("return await window.__SHEAFMILL_IPC__.invoke('read_pdf_file', {});")["failed"],
        "invalid args `path` for command `read_pdf_file`: command read_pdf_file missing required key path");

    // Raw bytes come back as they are, with their content type readable.
    fs::path pdf = folder_ / "tiny.pdf";
    // The high bytes after "%" make the content binary, so it is a fair test of whether bytes are
    // passed through unchanged.
    std::ofstream(pdf, std::ios::binary) << "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
    Json read = async_script(
        "const r = await fetch('ipc://localhost/read_pdf_file', { method: 'POST',"
        "  headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ path: " +
        Json(pdf.string()).dump() +
        " }) });"
        "const bytes = new Uint8Array(await r.arrayBuffer());"
        "return { status: r.status, type: r.headers.get('Content-Type'), first: Array.from(bytes.slice(0, "
        "5)),"
        "         size: bytes.length };");
    EXPECT_EQ(read["status"], 200) << read.dump();
    EXPECT_EQ(read["type"], "application/octet-stream");
    EXPECT_EQ(read["first"], (Json{'%', 'P', 'D', 'F', '-'}));
    EXPECT_EQ(read["size"], fs::file_size(pdf));
}

// A file name is the file system's bytes, and a message that names one may
// hold bytes that are not UTF-8: the answer shows them as U+FFFD, and the
// program lives on.
TEST_F(WebDriverTest, AnswersThatNameAFileWhoseNameIsNotUtf8) {
    // The name holds the byte 0xFF, which is not UTF-8; the call names the file through a symlink
    // whose own name is valid, and the answer must show the target's name with U+FFFD (EF BF BD).
    std::ofstream(folder_ / "\xFF.pdf", std::ios::binary) << "%PDF-1.4\n";
    fs::create_symlink(folder_ / "\xFF.pdf", folder_ / "link.pdf");
    Json args = {{"sources", {{{"id", "a"}, {"path", (folder_ / "link.pdf").string()}}}},
                 {"pages", {{{"sourceId", "a"}, {"sourcePage", 1}}}},
                 {"edits", Json::object()},
                 {"outputPath", (folder_ / "out.pdf").string()}};
    Json answer = async_script("return await window.__SHEAFMILL_IPC__.invoke('export_document', " + args.dump() + ");");
    ASSERT_TRUE(answer.is_object()) << answer.dump();
    EXPECT_EQ(answer["failed"], "Source not opened in this session: " + folder_.string() + "/\xEF\xBF\xBD.pdf");
    EXPECT_EQ(async_script("return await window.__SHEAFMILL_IPC__.invoke('plugin:app|version');"), "0.1.0")
        << "the program still answers";
    // The failed export must not leave an output file behind.
    EXPECT_FALSE(fs::exists(folder_ / "out.pdf"));
}

// Answers a file chooser as a person would: waits for the dialog with this
// title, focuses it, types the path into its location field and confirms.
bool answer_file_chooser(const std::string& display, const std::string& title, const std::string& keys) {
    // Each xdotool run gets this display and a 20 s cap from timeout.
    std::string xdotool = "DISPLAY=" + display + " timeout 20 xdotool ";
    // search --sync waits for a visible window whose whole title matches; the title sits inside
    // single quotes in the shell line, so it must not contain one.
    std::string find = xdotool + "search --sync --onlyvisible --name '^" + title + "$' | head -n 1";
    FILE* pipe = popen(find.c_str(), "r");
    if (pipe == nullptr) return false;
    char id[64] = {};
    bool found = std::fgets(id, sizeof id, pipe) != nullptr;
    pclose(pipe);
    if (!found) return false;
    // Only the first window id is used, with its newline removed.
    std::string window = std::string(id).substr(0, std::string(id).find('\n'));
    // The window is focused and the test waits 0.3 s before typing, so the keys reach the chooser.
    return std::system((xdotool + "windowfocus --sync " + window + " sleep 0.3 " + keys).c_str()) == 0;
}

TEST_F(WebDriverTest, FileChoosersAnswerThePathOrNull) {
    if (!tool_exists("xdotool")) GTEST_SKIP() << "xdotool is not installed (tools/setup.sh installs it)";
    fs::path pdf = folder_ / "chosen.pdf";
    // The existing file is what the open dialog picks and what the save dialog then offers to
    // replace.
    std::ofstream(pdf) << "%PDF-1.4\n";
    // With no window manager to keep a dialog above its window, the
    // re-presentations of the first seconds would raise the main window
    // over the chooser: let them pass first.
    ASSERT_TRUE(wait_until(
        [&] { return driver_->stderr_text().find("re-present after 3000ms") != std::string::npos; }, 30s));

    // Open: one file, with a named filter.
    Json opened;
    // invoke does not return until the dialog is answered, so it runs on its own thread while this
    // thread drives the dialog.
    std::thread open_call([&] {
        opened = async_script(
            "return await window.__SHEAFMILL_IPC__.invoke('plugin:dialog|open', { options: {"
            "  title: 'Pick a PDF', defaultPath: " +
            Json(folder_.string()).dump() +
            ","
            "  filters: [{ name: 'PDF', extensions: ['pdf'] }] } });");
    });
    // ctrl+l opens the chooser's location field, where the full path is typed.
    bool answered = answer_file_chooser(display_->name(), "Pick a PDF",
                                        "key ctrl+l type --delay 20 '" + pdf.string() + "'");
    if (answered)
        answered =
            std::system(("DISPLAY=" + display_->name() + " xdotool sleep 0.3 key Return").c_str()) == 0;
    // The thread is joined before the assertion, because destroying a joinable std::thread ends
    // the process.
    open_call.join();
    ASSERT_TRUE(answered);
    EXPECT_EQ(opened, pdf.string());

    // Save: choosing an existing file asks whether to replace it; declining
    // goes back to the chooser, and another name is answered.
    Json saved;
    std::thread save_call([&] {
        saved = async_script(
            "return await window.__SHEAFMILL_IPC__.invoke('plugin:dialog|save', { options: {"
            "  title: 'Export as', defaultPath: " +
            Json((folder_ / "draft-edited.pdf").string()).dump() + " } });");
    });
    std::string keys = "DISPLAY=" + display_->name() + " xdotool ";
    answered = answer_file_chooser(display_->name(), "Export as",
                                   "key ctrl+a type --delay 20 '" + pdf.filename().string() + "'") &&
               std::system((keys + "sleep 0.3 key Return").c_str()) == 0;
    // The main window, the chooser and the question.
    bool asked = answered && wait_until([&] { return viewable_window_count(display_->x()) == 3; }, 20s);
    if (asked) {
        // Escape declines the replace question, the window count drops back to 2, and then a new
        // name is typed and confirmed.
        answered = std::system((keys + "sleep 0.3 key Escape").c_str()) == 0 &&
                   wait_until([&] { return viewable_window_count(display_->x()) == 2; }, 20s) &&
                   std::system((keys + "sleep 0.3 key ctrl+a type --delay 20 fresh.pdf").c_str()) == 0 &&
                   std::system((keys + "sleep 0.3 key Return").c_str()) == 0;
    } else {
        // If no question appeared, Escape closes whatever is open so the save call can end.
        std::system((keys + "key Escape").c_str());
    }
    save_call.join();
    ASSERT_TRUE(answered);
    EXPECT_TRUE(asked);
    EXPECT_EQ(saved, (folder_ / "fresh.pdf").string());

    // Cancelled: null.
    Json cancelled = "unset";
    std::thread cancel_call([&] {
        // With multiple set, the open dialog is cancelled and the answer must be null, not
        // "unset".
        cancelled = async_script(
            "return await window.__SHEAFMILL_IPC__.invoke('plugin:dialog|open', { options: {"
            "  title: 'Pick several', multiple: true } });");
    });
    answered = answer_file_chooser(display_->name(), "Pick several", "key Escape");
    cancel_call.join();
    ASSERT_TRUE(answered);
    EXPECT_TRUE(cancelled.is_null()) << cancelled.dump();
}

}  // namespace
