// FreeType's library and face handles, released when they go out of scope.
#pragma once

#include <memory>
#include <type_traits>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace sheafmill {

struct FreeTypeLibraryDone {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FreeTypeFaceDone {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using FreeTypeLibrary = std::unique_ptr<std::remove_pointer_t<FT_Library>, FreeTypeLibraryDone>;
using FreeTypeFace = std::unique_ptr<std::remove_pointer_t<FT_Face>, FreeTypeFaceDone>;

}  // namespace sheafmill
