// The compiled-in configuration: the product's identity, the page's
// content-security policy, the icons, the one capability that decides which
// shell and plug-in commands the page may call, the package information and
// the embedded page. Together they make the application context, which the
// context builder assembles once at start-up. Nothing is read from disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/window.hpp"
#include "records/result.hpp"

namespace sheafmill {

// The page's own origin and the origin of the command channel.
inline constexpr std::string_view APP_SCHEME = "sheafmill";
inline constexpr std::string_view APP_ORIGIN = "sheafmill://localhost";
inline constexpr std::string_view IPC_SCHEME = "ipc";
inline constexpr std::string_view IPC_ORIGIN = "ipc://localhost";

// One file of the page: its key (its path under the page's origin), its
// bytes as a Brotli stream and the size they decompress to.
struct EmbeddedAsset {
    std::string_view key;
    std::span<const std::uint8_t> brotli;
    std::size_t served_size = 0;
};

// The page's files and the hash sources of its scripts ("'sha256-…'", the
// script bundle's first, then the PDF worker's).
struct EmbeddedAssets {
    std::span<const EmbeddedAsset> table;
    std::span<const std::string_view> script_hashes;
};

// The page's build output, compiled in.
EmbeddedAssets embedded_assets();

// The default window icon: 32 x 32 pixels of 8-bit RGBA (4,096 bytes).
inline constexpr std::uint32_t DEFAULT_WINDOW_ICON_SIZE = 32;
extern const std::span<const std::uint8_t> DEFAULT_WINDOW_ICON_RGBA;

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre_release;
    std::string build;
};
Result<SemanticVersion> parse_semantic_version(std::string_view text);

struct Url {
    std::string scheme;
    std::string host;
    std::optional<std::uint16_t> port;
    std::string path;
};
Result<Url> parse_url(std::string_view text);

// A shell-style pattern: "*" any run, "?" one character, "[…]" a class.
class GlobPattern {
  public:
    static Result<GlobPattern> compile(std::string_view pattern);
    bool matches(std::string_view text) const;
    const std::string& text() const { return pattern_; }

  private:
    explicit GlobPattern(std::string pattern) : pattern_(std::move(pattern)) {}
    std::string pattern_;
};

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::string dev_url;
    std::string frontend_dist;
    std::vector<std::string> bundle_icons;
    std::string content_security_policy;
};

// The configuration values as written, before any is read.
AppConfig app_config();

// The content-security policy's directives, in order.
std::vector<std::string> csp_directives();
// The directives joined by "; ".
std::string content_security_policy();
// The policy as served with the page: the script hash sources follow the
// sources of script-src.
std::string served_content_security_policy(std::string_view policy,
                                           std::span<const std::string_view> script_hashes);

// The commands and permission sets granted to windows whose label matches
// `windows`, for local content only when `local` is true.
struct Capability {
    std::string identifier;
    std::vector<std::string> windows;
    std::vector<std::string> webviews;
    bool local = true;
    std::vector<std::string> permissions;
};
Capability main_window_capability();

// The capability as the shell checks it: the window patterns read.
struct CapabilityGrant {
    std::vector<GlobPattern> windows;
    bool local = true;
    std::vector<std::string> permissions;
};

struct PackageInfo {
    std::string name;
    SemanticVersion version;
    std::vector<std::string> authors;
    std::string description;
    std::string crate_name;
};

struct AppContext {
    AppConfig config;
    EmbeddedAssets assets;
    IconRgba default_window_icon;
    PackageInfo package;
    std::vector<CapabilityGrant> permissions;
};

// Reads the development address, the version and the window patterns; any
// that does not read is the error.
Result<AppContext> build_app_context(const EmbeddedAssets& assets);

using ContextBuilder = std::function<Result<AppContext>(const EmbeddedAssets&)>;

}  // namespace sheafmill
