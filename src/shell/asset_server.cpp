/*
 * Answers requests for the embedded page. serve turns a request path into a table key and finds
 * the asset with exactly that key. decompress_asset expands that asset's Brotli bytes, and
 * content_type_for picks the type from the key's extension. A successful answer carries the stored
 * policy and a no-cache header, while a 404 or 500 answer is plain text without them.
 */
#include "shell/asset_server.hpp"

#include <brotli/decode.h>

#include "shell/percent_decode.hpp"

namespace sheafmill {

std::string_view content_type_for(std::string_view key) {
    std::size_t dot = key.rfind('.');
    // An extension is only the text after the last dot when no slash follows that dot. For
    // "/a.dir/file" the dot is at 2 and a slash at 6, so there is no extension and the key falls
    // through to octet-stream.
    std::string_view extension = dot == key.npos || key.find('/', dot) != key.npos ? "" : key.substr(dot + 1);
    if (extension == "html" || extension == "htm") return "text/html";
    if (extension == "js" || extension == "mjs") return "text/javascript";
    if (extension == "css") return "text/css";
    if (extension == "svg") return "image/svg+xml";
    if (extension == "png") return "image/png";
    if (extension == "json") return "application/json";
    if (extension == "wasm") return "application/wasm";
    return "application/octet-stream";
}

Result<std::string> decompress_asset(const EmbeddedAsset& asset) {
    // The buffer holds exactly served_size bytes; decoded_size goes in as that room and comes back
    // as the count actually written.
    std::string served(asset.served_size, '\0');
    std::size_t decoded_size = served.size();
    BrotliDecoderResult result =
        BrotliDecoderDecompress(asset.brotli.size(), asset.brotli.data(), &decoded_size,
                                reinterpret_cast<std::uint8_t*>(served.data()));
    // A decode that reports success but writes fewer bytes than served_size still fails, so a
    // damaged asset never serves a short file.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != asset.served_size) {
        return std::unexpected("failed to decompress asset " + std::string(asset.key));
    }
    return served;
}

AssetServer::AssetServer(EmbeddedAssets assets, std::string policy)
    : assets_(assets), policy_(std::move(policy)) {}

HttpResponse AssetServer::serve(std::string_view path) const {
    // Query and fragment are cut before percent-decoding, so "/index.html?x=1#top" looks up
    // "/index.html".
    std::string key = percent_decode(path.substr(0, path.find_first_of("?#")));
    // The slash is added after decoding, so "index.html" and an empty path still match keys that
    // start with "/".
    if (key.empty() || key.front() != '/') key.insert(key.begin(), '/');
    if (key == "/") key = "/index.html";

    // Keys compare exactly, with no case folding and no handling of dot segments, so "/INDEX.HTML"
    // and "/../index.html" both miss.
    for (const EmbeddedAsset& asset : assets_.table) {
        if (asset.key != key) continue;
        Result<std::string> bytes = decompress_asset(asset);
        // A decompression failure answers 500 with the error text and no policy header.
        if (!bytes) return HttpResponse{500, "text/plain", {}, bytes.error()};
        return HttpResponse{200,
                            std::string(content_type_for(key)),
                            {{"Content-Security-Policy", policy_}, {"Cache-Control", "no-cache"}},
                            std::move(*bytes)};
    }
    return HttpResponse{404, "text/plain", {}, "asset not found: " + key};
}

}  // namespace sheafmill
