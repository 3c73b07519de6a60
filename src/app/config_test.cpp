// The compiled-in configuration and the application context built from it.
#include "app/config.hpp"

#include <gtest/gtest.h>

namespace sheafmill {
namespace {

// Pins the exact joined text, so any change to a directive or to their order must be made here
// too.
TEST(ConfigTest, ThePolicyIsTheTwelveDirectivesInOrder) {
    EXPECT_EQ(content_security_policy(),
              "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
              "img-src 'self' data: blob: asset: http://asset.localhost https://asset.localhost; "
              "font-src 'self' data:; connect-src 'self' ipc: http://ipc.localhost https://ipc.localhost; "
              "worker-src 'self' blob:; object-src 'none'; base-uri 'self'; form-action 'self'; "
              "frame-src 'none'; media-src 'none'");
    EXPECT_EQ(csp_directives().size(), 12u);
    // The config's policy must equal the joined directives rather than a separate copy.
    EXPECT_EQ(app_config().content_security_policy, content_security_policy());
}

// A three-directive policy shows the hashes landing, in the given order, only after script-src's
// own sources. With no hashes, the full policy passes through byte for byte.
TEST(ConfigTest, TheServedPolicyAddsTheScriptHashesToScriptSrcOnly) {
    const std::string_view hashes[] = {"'sha256-bundle='", "'sha256-worker='"};
    EXPECT_EQ(
        served_content_security_policy("default-src 'self'; script-src 'self'; worker-src 'self' blob:",
                                       hashes),
        "default-src 'self'; script-src 'self' 'sha256-bundle=' 'sha256-worker='; worker-src 'self' blob:");
    EXPECT_EQ(served_content_security_policy(content_security_policy(), {}), content_security_policy());
}

TEST(ConfigTest, TheValuesOfTheProgramsOwnChoosing) {
    AppConfig config = app_config();
    EXPECT_EQ(config.product_name, "Sheafmill");
    EXPECT_EQ(config.version, "0.1.0");
    EXPECT_EQ(config.frontend_dist, "../dist");
    EXPECT_EQ(config.bundle_icons,
              (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                        "icons/icon.icns", "icons/icon.ico"}));
    // Checks only that the identifier contains a dot, leaving its exact value free.
    EXPECT_NE(config.identifier.find('.'), std::string::npos);
}

TEST(ConfigTest, TheContextCarriesPackageIconAssetsAndTheMainWindowsGrant) {
    const std::string_view hashes[] = {"'sha256-a='"};
    // An empty asset table with one hash is enough, since the builder copies the assets without
    // reading them.
    Result<AppContext> context = build_app_context(EmbeddedAssets{{}, hashes});
    ASSERT_TRUE(context) << context.error();

    EXPECT_EQ(context->package.name, "Sheafmill");
    EXPECT_EQ(context->package.crate_name, "sheafmill");
    EXPECT_EQ(context->package.version.major, 0u);
    EXPECT_EQ(context->package.version.minor, 1u);
    EXPECT_EQ(context->package.version.patch, 0u);
    EXPECT_TRUE(context->package.authors.empty());
    EXPECT_TRUE(context->package.description.empty());

    EXPECT_EQ(context->default_window_icon.width, 32u);
    EXPECT_EQ(context->default_window_icon.height, 32u);
    // 32 × 32 pixels × 4 bytes of RGBA gives 4,096.
    EXPECT_EQ(context->default_window_icon.rgba.size(), 4096u);
    EXPECT_EQ(context->assets.script_hashes.size(), 1u);

    ASSERT_EQ(context->permissions.size(), 1u);
    const CapabilityGrant& grant = context->permissions[0];
    EXPECT_TRUE(grant.local);
    ASSERT_EQ(grant.windows.size(), 1u);
    // The label "main" has no wildcard, so it matches only itself and not "main2".
    EXPECT_TRUE(grant.windows[0].matches("main"));
    EXPECT_FALSE(grant.windows[0].matches("main2"));
    EXPECT_FALSE(grant.windows[0].matches("other"));
    EXPECT_EQ(grant.permissions, main_window_capability().permissions);
    // The last four permissions must be the plug-in commands, so the core permission sets have to
    // stay ahead of them in the list.
    std::vector<std::string> plugin_commands(grant.permissions.end() - 4, grant.permissions.end());
    EXPECT_EQ(plugin_commands, (std::vector<std::string>{"plugin:dialog|message", "plugin:dialog|open",
                                                         "plugin:dialog|save", "plugin:shell|open"}));
}

TEST(ConfigTest, SemanticVersionsRead) {
    struct Case {
        std::string text;
        bool reads;
    };
    // The rejected cases cover a missing patch, a fourth component, a leading zero, a non-digit,
    // an empty pre-release and empty text.
    for (const Case& c : std::vector<Case>{{"0.1.0", true},
                                           {"10.20.30", true},
                                           {"1.0.0-alpha.1+build.5", true},
                                           {"1.0", false},
                                           {"1.0.0.0", false},
                                           {"01.0.0", false},
                                           {"1.x.0", false},
                                           {"1.0.0-", false},
                                           {"", false}}) {
        EXPECT_EQ(parse_semantic_version(c.text).has_value(), c.reads) << c.text;
    }
    Result<SemanticVersion> full = parse_semantic_version("1.2.3-rc.1+abc");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->pre_release, "rc.1");
    EXPECT_EQ(full->build, "abc");
}

// The bad addresses fail in turn for having no colon, a scheme starting with a digit, an empty
// host, a port above 65535, a space in the host and an empty scheme.
TEST(ConfigTest, AddressesRead) {
    Result<Url> dev = parse_url("http://localhost:5173");
    ASSERT_TRUE(dev) << dev.error();
    EXPECT_EQ(dev->scheme, "http");
    EXPECT_EQ(dev->host, "localhost");
    EXPECT_EQ(dev->port, std::optional<std::uint16_t>(5173));
    EXPECT_EQ(dev->path, "/");
    for (std::string bad :
         {"localhost/5173", "1http://x", "http://", "http://host:99999/", "http://a b/", "://x"}) {
        EXPECT_FALSE(parse_url(bad)) << bad;
    }
}

// "main-*" needs at least the hyphen, so "main" fails. "m[ai]n" matches "man" through its class,
// and an unclosed '[' and a trailing backslash fail to compile.
TEST(ConfigTest, WindowPatternsCompileAndMatch) {
    Result<GlobPattern> star = GlobPattern::compile("main-*");
    ASSERT_TRUE(star);
    EXPECT_TRUE(star->matches("main-2"));
    EXPECT_FALSE(star->matches("main"));
    EXPECT_TRUE(GlobPattern::compile("m[ai]n")->matches("man"));
    EXPECT_FALSE(GlobPattern::compile("main["));
    EXPECT_FALSE(GlobPattern::compile("main\\"));
}

}  // namespace
}  // namespace sheafmill
