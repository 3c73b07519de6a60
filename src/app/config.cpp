/*
 * Turns the compiled-in configuration into a checked application context, and holds the small
 * readers that check it: a semantic-version reader, a URL reader and a shell-style glob pattern
 * that leaves matching to fnmatch. app_config supplies the values, including the content-security
 * policy joined from csp_directives. build_app_context then reads the development address, the
 * version and each window label of the main capability, and returns the first failure with the
 * value named in the message. served_content_security_policy stands apart: it takes a policy
 * string and adds script hash sources to its script-src directive.
 */
#include "app/config.hpp"

#include <fnmatch.h>

#include <cctype>
#include <charconv>

namespace sheafmill {
namespace {

// Empty text is rejected so that a missing component, as in "1..0", fails as an invalid number
// instead of reading as zero.
bool all_digits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// Reads one numeric component; "which" only names it in the error message. "0" is accepted but
// "01" is not. Because every character is already a digit, the only failure from_chars can report
// here is a value beyond uint64_t, so that error is reported as too large.
Result<std::uint64_t> version_number(std::string_view text, std::string_view which) {
    if (!all_digits(text)) return std::unexpected("invalid " + std::string(which) + " version number");
    if (text.size() > 1 && text.front() == '0') {
        return std::unexpected("invalid leading zero in " + std::string(which) + " version number");
    }
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc()) return std::unexpected(std::string(which) + " version number is too large");
    return value;
}

// Dot-separated identifiers of letters, digits and hyphens, none empty.
bool valid_identifiers(std::string_view text) {
    if (text.empty()) return false;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = text.find('.', start);
        // Each pass takes the text from start up to the next dot, or to the end when no dot is
        // left. A leading, trailing or doubled dot yields an empty part and fails, so "rc..1" and
        // "rc." are rejected while "rc.1" passes.
        std::string_view part = text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
        if (part.empty()) return false;
        for (char c : part) {
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
        }
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

// Each byte goes through unsigned char so that bytes above 0x7f never reach tolower as negative
// values.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

// Metadata is peeled from the right in a fixed order. Everything after the first '+' is build
// metadata, then everything after the first '-' in what remains is the pre-release, so a '-'
// inside build metadata never starts a pre-release. For "1.2.3-rc.1+abc", build becomes "abc",
// pre_release becomes "rc.1", and "1.2.3" is left for the numbers.
Result<SemanticVersion> parse_semantic_version(std::string_view text) {
    SemanticVersion version;
    if (std::size_t plus = text.find('+'); plus != text.npos) {
        version.build = std::string(text.substr(plus + 1));
        if (!valid_identifiers(version.build)) return std::unexpected(std::string("invalid build metadata"));
        text = text.substr(0, plus);
    }
    if (std::size_t dash = text.find('-'); dash != text.npos) {
        version.pre_release = std::string(text.substr(dash + 1));
        if (!valid_identifiers(version.pre_release))
            return std::unexpected(std::string("invalid pre-release"));
        text = text.substr(0, dash);
    }
    std::size_t first = text.find('.');
    std::size_t second = first == text.npos ? text.npos : text.find('.', first + 1);
    if (first == text.npos || second == text.npos) {
        return std::unexpected(std::string("expected a version of the form major.minor.patch"));
    }
    auto major = version_number(text.substr(0, first), "major");
    if (!major) return std::unexpected(major.error());
    auto minor = version_number(text.substr(first + 1, second - first - 1), "minor");
    if (!minor) return std::unexpected(minor.error());
    auto patch = version_number(text.substr(second + 1), "patch");
    if (!patch) return std::unexpected(patch.error());
    // The numbers are set only after all three components read; on any failure the partly filled
    // version, with its metadata strings, is discarded.
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

Result<Url> parse_url(std::string_view text) {
    std::size_t colon = text.find(':');
    if (colon == text.npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text.front()))) {
        return std::unexpected(std::string("relative URL without a base"));
    }
    Url url;
    url.scheme = ascii_lower(text.substr(0, colon));
    for (char c : url.scheme) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') {
            return std::unexpected(std::string("invalid scheme"));
        }
    }
    std::string_view rest = text.substr(colon + 1);
    // Without "//" after the colon there is no authority: the rest becomes the path, and host and
    // port stay empty, as for "mailto:x".
    if (!rest.starts_with("//")) {
        url.path = std::string(rest);
        return url;
    }
    rest.remove_prefix(2);
    std::size_t slash = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, slash);
    url.path = slash == rest.npos ? "/" : std::string(rest.substr(slash));
    // The last colon splits off a port only when no ']' follows it, which keeps the colons inside
    // a bracketed literal such as "[::1]" in the host. An empty port after the colon leaves port
    // unset.
    if (std::size_t port_colon = authority.rfind(':');
        port_colon != authority.npos && authority.find(']', port_colon) == authority.npos) {
        std::string_view port = authority.substr(port_colon + 1);
        authority = authority.substr(0, port_colon);
        if (!port.empty()) {
            unsigned value = 0;
            auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
            // The port must be all digits and at most 65535. "99999" fails on the range, and "80x"
            // fails because from_chars stops before the end.
            if (ec != std::errc() || end != port.data() + port.size() || value > 65535) {
                return std::unexpected(std::string("invalid port number"));
            }
            url.port = static_cast<std::uint16_t>(value);
        }
    }
    if (authority.empty()) return std::unexpected(std::string("empty host"));
    for (char c : authority) {
        if (std::isspace(static_cast<unsigned char>(c)) || c == '@' || c == '%' || c == '\\') {
            return std::unexpected(std::string("invalid domain character"));
        }
    }
    url.host = ascii_lower(authority);
    return url;
}

// Checks two syntax rules before keeping the text: a backslash must escape some character, and
// every '[' must have a closing ']'. The search starts two past the '[' because a ']' right after
// it belongs to the class, so "[]a]" closes at its second ']'. The index then jumps to the close,
// skipping the class body. Under these rules "main[" and "main\\" are rejected.
Result<GlobPattern> GlobPattern::compile(std::string_view pattern) {
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '\\') {
            if (i + 1 == pattern.size())
                return std::unexpected(std::string("dangling escape at the pattern's end"));
            ++i;
        } else if (pattern[i] == '[') {
            std::size_t close = pattern.find(']', i + 2);
            if (close == pattern.npos) {
                return std::unexpected("invalid range pattern: unclosed '[' at " + std::to_string(i));
            }
            i = close;
        }
    }
    return GlobPattern(std::string(pattern));
}

// Flags 0 let a backslash escape the next character and let '*' and '?' match '/' too. A match
// must cover the whole text, so "main-*" does not match "main". The text is copied to get a
// NUL-terminated string.
bool GlobPattern::matches(std::string_view text) const {
    return ::fnmatch(pattern_.c_str(), std::string(text).c_str(), 0) == 0;
}

// The policy is computed from csp_directives so its text has a single source.
AppConfig app_config() {
    return AppConfig{
        .product_name = "Sheafmill",
        .version = "0.1.0",
        .identifier = "org.sheafmill.app",
        .dev_url = "http://localhost:5173",
        .frontend_dist = "../dist",
        .bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                         "icons/icon.ico"},
        .content_security_policy = content_security_policy(),
    };
}

std::vector<std::string> csp_directives() {
    return {
        "default-src 'self'",
        "script-src 'self'",
        "style-src 'self' 'unsafe-inline'",
        "img-src 'self' data: blob: asset: http://asset.localhost https://asset.localhost",
        "font-src 'self' data:",
        "connect-src 'self' ipc: http://ipc.localhost https://ipc.localhost",
        "worker-src 'self' blob:",
        "object-src 'none'",
        "base-uri 'self'",
        "form-action 'self'",
        "frame-src 'none'",
        "media-src 'none'",
    };
}

std::string content_security_policy() {
    std::string policy;
    for (const std::string& directive : csp_directives()) {
        if (!policy.empty()) policy += "; ";
        policy += directive;
    }
    return policy;
}

// Walks the policy one "; "-separated directive at a time and copies each one through. After the
// directive named exactly script-src, or starting with "script-src ", each hash is appended after
// a space, so "script-src-elem" is left alone. With the hash "'sha256-a='", "script-src 'self'"
// becomes "script-src 'self' 'sha256-a='". An empty policy returns empty, and with no hashes the
// policy comes back unchanged.
std::string served_content_security_policy(std::string_view policy,
                                           std::span<const std::string_view> script_hashes) {
    constexpr std::string_view kSeparator = "; ";
    std::string served;
    while (true) {
        std::size_t end = policy.find(kSeparator);
        std::string_view directive = policy.substr(0, end);
        served += directive;
        if (directive == "script-src" || directive.starts_with("script-src ")) {
            for (std::string_view hash : script_hashes) {
                served += ' ';
                served += hash;
            }
        }
        // The separator is re-added only between directives, so the output keeps the input's
        // separators and gains no trailing "; ".
        if (end == policy.npos) return served;
        served += kSeparator;
        policy.remove_prefix(end + kSeparator.size());
    }
}

// The window label "main" is later compiled as a glob; with no wildcard, it matches only the label
// "main".
Capability main_window_capability() {
    return Capability{
        .identifier = "main-capability",
        .windows = {"main"},
        .webviews = {},
        .local = true,
        .permissions = {"core:app:default", "core:event:default", "core:image:default", "core:menu:default",
                        "core:path:default", "core:resources:default", "core:tray:default",
                        "core:webview:default", "core:window:default", "plugin:dialog|message",
                        "plugin:dialog|open", "plugin:dialog|save", "plugin:shell|open"},
    };
}

// Reads run in order: development address, then version, then each window pattern. The first
// failure is returned with the offending value in the message. The parsed address is only checked
// and then dropped, so the config keeps its text form.
Result<AppContext> build_app_context(const EmbeddedAssets& assets) {
    AppContext context;
    context.config = app_config();
    if (auto dev_url = parse_url(context.config.dev_url); !dev_url) {
        return std::unexpected("invalid development address " + context.config.dev_url + ": " +
                               dev_url.error());
    }
    auto version = parse_semantic_version(context.config.version);
    if (!version)
        return std::unexpected("invalid version " + context.config.version + ": " + version.error());

    // EmbeddedAssets holds spans, so copying it copies the views only; the tables they point into
    // must outlive the context.
    context.assets = assets;
    // The icon bytes are copied into an owned vector: 32 by 32 pixels of four bytes each, 4,096 in
    // all.
    context.default_window_icon =
        IconRgba{std::vector<std::uint8_t>(DEFAULT_WINDOW_ICON_RGBA.begin(), DEFAULT_WINDOW_ICON_RGBA.end()),
                 DEFAULT_WINDOW_ICON_SIZE, DEFAULT_WINDOW_ICON_SIZE};
    context.package = PackageInfo{
        .name = context.config.product_name,
        .version = *version,
        .authors = {},
        .description = "",
        .crate_name = "sheafmill",
    };

    // Only local, the permissions and the compiled window patterns carry into the grant; the
    // capability's identifier and webviews are not copied.
    Capability capability = main_window_capability();
    CapabilityGrant grant;
    grant.local = capability.local;
    grant.permissions = capability.permissions;
    for (const std::string& window : capability.windows) {
        auto pattern = GlobPattern::compile(window);
        if (!pattern) return std::unexpected("invalid window pattern " + window + ": " + pattern.error());
        grant.windows.push_back(std::move(*pattern));
    }
    context.permissions.push_back(std::move(grant));
    return context;
}

}  // namespace sheafmill
