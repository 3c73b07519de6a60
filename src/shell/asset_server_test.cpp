// The embedded page as the application's scheme serves it: every file of the
// page's build, its content type, the policy header, and the script hashes.
#include "shell/asset_server.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

namespace sheafmill {
namespace {

namespace fs = std::filesystem;
// The page's build output, under the directory named by SHEAFMILL_SOURCE_DIR; every file here must
// be in the embedded table.
const fs::path kDist = fs::path(SHEAFMILL_SOURCE_DIR) / "ui" / "dist";

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Builds a hash source: the SHA-256 digest, base64-encoded and wrapped as 'sha256-…', which is the
// form script_hashes and the policy are compared against.
std::string sha256_source(const std::string& bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    // A 32-byte digest encodes to 44 characters plus the terminating zero that EVP_EncodeBlock
    // writes, which fits in 64.
    unsigned char base64[64] = {};
    EVP_EncodeBlock(base64, digest, SHA256_DIGEST_LENGTH);
    return "'sha256-" + std::string(reinterpret_cast<char*>(base64)) + "'";
}

class AssetServerTest : public testing::Test {
  protected:
    EmbeddedAssets assets_ = embedded_assets();
    std::string policy_ = served_content_security_policy(content_security_policy(), assets_.script_hashes);
    // Declared last because members initialize in declaration order, and the server needs assets_
    // and policy_ already set.
    AssetServer server_{assets_, policy_};
};

TEST_F(AssetServerTest, EveryFileOfThePageBuildIsServedWithItsTypeAndThePolicy) {
    std::set<std::string> built;
    // Each regular file becomes a key of "/" plus its path relative to kDist, the same shape as
    // the table's keys.
    for (const auto& entry : fs::recursive_directory_iterator(kDist)) {
        if (entry.is_regular_file()) built.insert("/" + fs::relative(entry.path(), kDist).string());
    }
    std::set<std::string> embedded;
    for (const EmbeddedAsset& asset : assets_.table) embedded.insert(std::string(asset.key));
    // The table and the build must match both ways: no built file is missing and no embedded key
    // is extra.
    EXPECT_EQ(embedded, built);

    for (const std::string& key : built) {
        SCOPED_TRACE(key);
        HttpResponse response = server_.serve(key);
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.content_type, content_type_for(key));
        EXPECT_EQ(response.header("Content-Security-Policy"), policy_);
        // substr(1) drops the leading slash, because joining an absolute path would replace kDist
        // instead of extending it.
        std::string built_bytes = read_file(kDist / key.substr(1));
        // EXPECT_TRUE keeps a mismatch from printing both whole bodies; only their sizes are
        // reported.
        EXPECT_TRUE(response.body == built_bytes)
            << "served " << response.body.size() << " bytes, built " << built_bytes.size();
    }
}

TEST_F(AssetServerTest, TheRootIsTheIndexAndUnknownPathsAreNotFound) {
    EXPECT_EQ(server_.serve("/").body, server_.serve("/index.html").body);
    // A path without its leading slash gets one, so it serves the same file.
    EXPECT_EQ(server_.serve("index.html").body, server_.serve("/index.html").body);
    EXPECT_EQ(server_.serve("/index.html?x=1#top").status, 200);
    // The path is percent-decoded before lookup, so an encoded letter still finds the index.
    EXPECT_EQ(server_.serve("/%69ndex.html").status, 200);
    // A directory, an unresolved parent segment and a different case are all misses, not keys.
    for (std::string missing : {"/nothing.js", "/assets/", "/../index.html", "/INDEX.HTML"}) {
        HttpResponse response = server_.serve(missing);
        EXPECT_EQ(response.status, 404) << missing;
        EXPECT_EQ(response.content_type, "text/plain");
        // Failure answers carry no policy header.
        EXPECT_TRUE(response.header("Content-Security-Policy").empty());
    }
}

TEST_F(AssetServerTest, TheTwoIconKeysAnswerTheSameBytes) {
    std::vector<std::string> copies;
    for (const EmbeddedAsset& asset : assets_.table) {
        if (asset.key.starts_with("/assets/sheafmill-icon-") && asset.key.ends_with(".svg")) {
            copies.emplace_back(asset.key);
        }
    }
    // Exactly one hashed copy of the icon must exist, or comparing copies[0] with the root icon
    // would prove nothing.
    ASSERT_EQ(copies.size(), 1u);
    HttpResponse root = server_.serve("/sheafmill-icon.svg");
    HttpResponse header = server_.serve(copies[0]);
    EXPECT_TRUE(root.body == header.body);
    EXPECT_EQ(root.content_type, "image/svg+xml");
    EXPECT_NE(root.body.find("viewBox=\"0 0 512 512\""), std::string::npos);
    EXPECT_NE(root.body.find("role=\"img\""), std::string::npos);
    EXPECT_NE(root.body.find("aria-label=\"Sheafmill\""), std::string::npos);
}

TEST_F(AssetServerTest, TheIndexLoadsTheBundleAndStylesheetTheWayThePageNeeds) {
    std::string index = server_.serve("/index.html").body;
    // The whole index must match this shape, so any extra tag or changed attribute fails; only the
    // hashed bundle names may vary.
    std::regex shape(
        "<!doctype html>\\s*<html lang=\"en\">\\s*<head>\\s*"
        "<meta charset=\"UTF-8\" />\\s*"
        "<link rel=\"icon\" type=\"image/svg\\+xml\" href=\"/sheafmill-icon.svg\" />\\s*"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\" />\\s*"
        "<title>Sheafmill</title>\\s*"
        "<script type=\"module\" crossorigin src=\"/assets/index-[A-Za-z0-9_-]+\\.js\"></script>\\s*"
        "<link rel=\"stylesheet\" crossorigin href=\"/assets/index-[A-Za-z0-9_-]+\\.css\">\\s*"
        "</head>\\s*<body>\\s*<div id=\"root\"></div>\\s*</body>\\s*</html>\\s*");
    EXPECT_TRUE(std::regex_match(index, shape)) << index;
}

TEST_F(AssetServerTest, TheHashSourcesAreThoseOfTheBundleThenTheWorker) {
    std::string index = server_.serve("/index.html").body;
    std::smatch bundle;
    ASSERT_TRUE(std::regex_search(index, bundle, std::regex("src=\"(/assets/index-[^\"]+\\.js)\"")));
    // The first expected source is the hash of the script the index loads; worker hashes follow in
    // table order, and script_hashes must keep that same order.
    std::vector<std::string> expected = {sha256_source(server_.serve(bundle[1].str()).body)};
    for (const EmbeddedAsset& asset : assets_.table) {
        if (asset.key.starts_with("/assets/pdf.worker"))
            expected.push_back(sha256_source(server_.serve(asset.key).body));
    }
    EXPECT_EQ(std::vector<std::string>(assets_.script_hashes.begin(), assets_.script_hashes.end()), expected);
    // The bundle's hash must come directly after 'self' in script-src.
    EXPECT_NE(policy_.find("script-src 'self' " + expected[0]), std::string::npos);
}

TEST(ContentTypeTest, ByExtension) {
    struct Case {
        std::string key;
        std::string type;
    };
    // The last case has a dot only in a directory name, so it must get no extension.
    for (const Case& c : std::vector<Case>{{"/index.html", "text/html"},
                                           {"/assets/index-x.js", "text/javascript"},
                                           {"/assets/pdf.worker.min-y.mjs", "text/javascript"},
                                           {"/assets/index-z.css", "text/css"},
                                           {"/assets/cursor.svg", "image/svg+xml"},
                                           {"/assets/blob", "application/octet-stream"},
                                           {"/a.dir/file", "application/octet-stream"}}) {
        EXPECT_EQ(content_type_for(c.key), c.type) << c.key;
    }
}

TEST(DecompressTest, DamagedDataIsAnErrorNotAShortFile) {
    const std::uint8_t damaged[] = {0x1b, 0xff, 0x00, 0x13, 0x37};
    // A served_size of 100 promises more bytes than the damaged data yields, so the call must
    // return an error rather than a short or zero-padded body.
    EmbeddedAsset asset{"/broken.js", damaged, 100};
    Result<std::string> bytes = decompress_asset(asset);
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error(), "failed to decompress asset /broken.js");
}

}  // namespace
}  // namespace sheafmill
