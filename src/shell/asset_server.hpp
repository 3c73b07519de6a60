// Serves the embedded page on the application's own scheme: each file by its
// key, decompressed when it is asked for, with the content type of its
// extension and the content-security policy as a header.
#pragma once

#include <string>
#include <string_view>

#include "app/config.hpp"
#include "records/result.hpp"
#include "shell/http_response.hpp"

namespace sheafmill {

// The content type of a file name's extension.
std::string_view content_type_for(std::string_view key);

// The served bytes of one embedded file.
Result<std::string> decompress_asset(const EmbeddedAsset& asset);

class AssetServer {
  public:
    // `policy` is the content-security policy as served.
    AssetServer(EmbeddedAssets assets, std::string policy);

    // The answer for a path of the page's origin ("/" is "/index.html").
    HttpResponse serve(std::string_view path) const;

  private:
    EmbeddedAssets assets_;
    std::string policy_;
};

}  // namespace sheafmill
