/*
 * Page-level helpers over qpdf: finding pages, following references, reading box arrays up the
 * /Parent chain, and settling a page's media and shown boxes with letter-size and media-box
 * fallbacks. They can also write those boxes back and map top-left page fractions into user space.
 * Others make a page's resources and a resource category its own indirect dictionaries, pick a
 * free name in a category, and append a content stream. Library exceptions become Result or Status
 * errors, mostly with a "page dict" or "Resources dict" prefix, except in inherited_page_attr,
 * which swallows them and returns nothing.
 */
#include "pdf_edit/page_helpers.hpp"

#include <algorithm>
#include <cmath>
#include <exception>

namespace sheafmill {

namespace {

// Caps the dictionaries walked up /Parent, so a looping or very deep chain still ends.
constexpr int max_tree_dictionaries = 64;
// The highest suffix tried: prefix, then prefix2 through prefix1000.
constexpr int max_name_counter = 1000;

std::string not_a_dictionary(QPDFObjectHandle object) {
    return std::string("expected a dictionary, found ") + object.getTypeName();
}

QPDFObjectHandle fetch(QPDF& qpdf, QPDFObjGen id) { return qpdf.getObject(id); }

}  // namespace

// Collects the ids in qpdf's page order; any exception from the walk becomes the error text.
Result<std::vector<QPDFObjGen>> page_map(QPDF& qpdf) {
    try {
        std::vector<QPDFObjGen> pages;
        for (const QPDFObjectHandle& page : qpdf.getAllPages()) pages.push_back(page.getObjGen());
        return pages;
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
}

// One-based: with 3 pages, number 3 gives pages[2], while 0 and 4 give nothing.
std::optional<QPDFObjGen> page_at(const std::vector<QPDFObjGen>& pages, std::uint32_t number) {
    if (number == 0 || number > pages.size()) return std::nullopt;
    return pages[number - 1];
}

// qpdf follows a reference whenever the object behind it is read, and a
// stored object is never itself a bare reference, so one lookup reaches the
// end of any chain; a dangling reference reads as null and is kept as it is.
QPDFObjectHandle resolve_object(QPDF& qpdf, QPDFObjectHandle object) {
    if (!object.isIndirect()) return object;
    QPDFObjectHandle target = qpdf.getObject(object.getObjGen());
    return target.isNull() ? object : target;
}

std::vector<double> box_numbers(QPDF& qpdf, QPDFObjectHandle array) {
    std::vector<double> numbers;
    if (!array.isArray()) return numbers;
    // At most four items are read and non-numbers are dropped, so the result can be shorter than
    // four; callers check for exactly four.
    const int n = std::min(array.getArrayNItems(), 4);
    for (int i = 0; i < n; ++i) {
        QPDFObjectHandle item = resolve_object(qpdf, array.getArrayItem(i));
        if (item.isInteger()) {
            numbers.push_back(static_cast<double>(item.getIntValue()));
        } else if (item.isReal()) {
            // Reals are single-precision values of the document.
            numbers.push_back(static_cast<double>(static_cast<float>(item.getNumericValue())));
        }
    }
    return numbers;
}

// A value on the page that is not an array of four numbers does not stop the search; the walk goes
// on to the parent. A non-dictionary, a missing or direct /Parent, the cap, or an exception all
// end it with nothing.
std::optional<std::array<double, 4>> inherited_page_attr(QPDF& qpdf, QPDFObjGen page, std::string_view key) {
    // "MediaBox" becomes the name "/MediaBox".
    const std::string pdf_key = "/" + std::string(key);
    try {
        QPDFObjGen current = page;
        for (int visited = 0; visited < max_tree_dictionaries; ++visited) {
            QPDFObjectHandle dictionary = fetch(qpdf, current);
            if (!dictionary.isDictionary()) return std::nullopt;
            if (dictionary.hasKey(pdf_key)) {
                QPDFObjectHandle value = resolve_object(qpdf, dictionary.getKey(pdf_key));
                if (value.isArray() && value.getArrayNItems() >= 4) {
                    std::vector<double> numbers = box_numbers(qpdf, value);
                    if (numbers.size() == 4) return std::array{numbers[0], numbers[1], numbers[2], numbers[3]};
                }
            }
            QPDFObjectHandle parent = dictionary.getKey("/Parent");
            if (!parent.isIndirect()) return std::nullopt;
            current = parent.getObjGen();
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

namespace {

// Where readers show a page whose media box is missing or has no area.
constexpr PdfRect letter_size{0, 0, 612, 792};

bool has_area(const PdfRect& r) { return r.x1 > r.x0 && r.y1 > r.y0; }

// A box as lower-left and upper-right corners, or nothing when it is
// missing or has no area (readers pass such a box over).
std::optional<PdfRect> usable_box(const std::optional<std::array<double, 4>>& a) {
    if (!a) return std::nullopt;
    // Sorts the corners, so [612 792 0 0] becomes {0, 0, 612, 792}.
    const PdfRect box{std::min((*a)[0], (*a)[2]), std::min((*a)[1], (*a)[3]), std::max((*a)[0], (*a)[2]),
                      std::max((*a)[1], (*a)[3])};
    if (!has_area(box)) return std::nullopt;
    return box;
}

}  // namespace

// As the page's viewer takes them: a media box that is missing or has no
// area is letter size, a crop box that is missing or has no area is the
// media box, and a crop box whose part on the media box has no area is
// passed over.
Result<PageBoxes> page_boxes(QPDF& qpdf, QPDFObjGen page) {
    std::optional<std::array<double, 4>> crop_entry = inherited_page_attr(qpdf, page, "CropBox");
    std::optional<std::array<double, 4>> media_entry = inherited_page_attr(qpdf, page, "MediaBox");
    // Only when neither box is usable is this an error; a page with just a usable crop box gets
    // the letter-size media box.
    if (!crop_entry && !media_entry) return std::unexpected(std::string("page missing MediaBox"));
    const std::optional<PdfRect> media = usable_box(media_entry);
    const std::optional<PdfRect> crop = usable_box(crop_entry);
    // Both boxes start as the media box (or letter size); as_given turns false when letter size
    // had to stand in.
    PageBoxes boxes{media.value_or(letter_size), media.value_or(letter_size), media.has_value()};
    // A crop box is present but has no area, so the media box is shown in its place.
    if (crop_entry && !crop) boxes.as_given = false;
    if (crop) {
        const PdfRect& m = boxes.media;
        // The intersection with the media box: crop {-10, -10, 300, 400} on media {0, 0, 612, 792}
        // gives {0, 0, 300, 400}.
        const PdfRect part{std::max(crop->x0, m.x0), std::max(crop->y0, m.y0), std::min(crop->x1, m.x1),
                           std::min(crop->y1, m.y1)};
        if (has_area(part)) {
            boxes.shown = part;
        } else {
            boxes.as_given = false;
        }
    }
    return boxes;
}

Result<PageBox> page_box(QPDF& qpdf, QPDFObjGen page) {
    Result<PageBoxes> boxes = page_boxes(qpdf, page);
    if (!boxes) return std::unexpected(boxes.error());
    const PdfRect& shown = boxes->shown;
    return PageBox{
        .x0 = shown.x0,
        .y0 = shown.y0,
        .width = std::max(shown.x1 - shown.x0, 1.0),
        .height = std::max(shown.y1 - shown.y0, 1.0),
    };
}

namespace {

QPDFObjectHandle box_array(const PdfRect& r) {
    QPDFObjectHandle array = QPDFObjectHandle::newArray();
    for (double v : {r.x0, r.y0, r.x1, r.y1}) {
        // Each coordinate is rounded to single precision before it is formatted, matching how
        // box_numbers reads reals.
        array.appendItem(QPDFObjectHandle::newReal(format_real(static_cast<float>(v))));
    }
    return array;
}

}  // namespace

Status write_shown_boxes(QPDF& qpdf, QPDFObjGen page) {
    Result<PageBoxes> boxes = page_boxes(qpdf, page);
    if (!boxes) return std::unexpected(boxes.error());
    // Boxes every reader already agrees on leave the document untouched.
    if (boxes->as_given) return {};
    try {
        QPDFObjectHandle dictionary = fetch(qpdf, page);
        if (!dictionary.isDictionary()) return std::unexpected("page dict: " + not_a_dictionary(dictionary));
        // Written on the page itself, so these values override any that were inherited.
        dictionary.replaceKey("/MediaBox", box_array(boxes->media));
        dictionary.replaceKey("/CropBox", box_array(boxes->shown));
    } catch (const std::exception& e) {
        return std::unexpected("page dict mut: " + std::string(e.what()));
    }
    return {};
}

// Each origin fraction is clamped to 0..1 and each size to what remains, and y is flipped because
// fractions run downward. On box {0, 0, 600, 800}, x 0.1, y 0.2, w 0.5, h 0.25 give x0 60, y0 440,
// x1 360 and y1 640.
PdfRect norm_rect_to_page(double x, double y, double w, double h, const PageBox& box) {
    const double cx = std::clamp(x, 0.0, 1.0);
    const double cy = std::clamp(y, 0.0, 1.0);
    const double cw = std::clamp(w, 0.0, 1.0 - cx);
    const double ch = std::clamp(h, 0.0, 1.0 - cy);
    return PdfRect{
        .x0 = box.x0 + cx * box.width,
        .y0 = box.y0 + (1 - cy - ch) * box.height,
        .x1 = box.x0 + (cx + cw) * box.width,
        .y1 = box.y0 + (1 - cy) * box.height,
    };
}

namespace {

// The first "Resources" dictionary up the page tree, as a copy, or an empty
// dictionary.
QPDFObjectHandle inherited_resources_copy(QPDF& qpdf, QPDFObjectHandle page) {
    QPDFObjectHandle current = page;
    for (int visited = 0; visited < max_tree_dictionaries; ++visited) {
        if (!current.isDictionary()) break;
        QPDFObjectHandle resources = resolve_object(qpdf, current.getKey("/Resources"));
        // The copy covers only top-level keys, so adding one leaves the ancestor's dictionary
        // unchanged, while nested values stay shared.
        if (resources.isDictionary()) return resources.shallowCopy();
        QPDFObjectHandle parent = current.getKey("/Parent");
        if (!parent.isIndirect()) break;
        current = fetch(qpdf, parent.getObjGen());
    }
    return QPDFObjectHandle::newDictionary();
}

}  // namespace

Result<QPDFObjGen> page_resources_ref(QPDF& qpdf, QPDFObjGen page_id) {
    QPDFObjectHandle page;
    try {
        page = fetch(qpdf, page_id);
    } catch (const std::exception& e) {
        return std::unexpected("page dict: " + std::string(e.what()));
    }
    if (!page.isDictionary()) return std::unexpected("page dict: " + not_a_dictionary(page));

    QPDFObjectHandle own;
    try {
        QPDFObjectHandle resources = page.getKey("/Resources");
        // An indirect dictionary is returned as is; its type is checked later by
        // resource_category_ref.
        if (resources.isIndirect()) return resources.getObjGen();
        if (resources.isDictionary()) {
            own = qpdf.makeIndirectObject(resources.shallowCopy());
        } else if (resources.isNull()) {
            own = qpdf.makeIndirectObject(inherited_resources_copy(qpdf, page));
        } else {
            return std::unexpected(std::string("page Resources has unexpected type"));
        }
    } catch (const std::exception& e) {
        return std::unexpected("page dict: " + std::string(e.what()));
    }
    try {
        // Kept separate so that a failure to change the page reports "page dict mut".
        page.replaceKey("/Resources", own);
    } catch (const std::exception& e) {
        return std::unexpected("page dict mut: " + std::string(e.what()));
    }
    return own.getObjGen();
}

Result<QPDFObjGen> resource_category_ref(QPDF& qpdf, QPDFObjGen resources_id, std::string_view category) {
    const std::string key = "/" + std::string(category);
    try {
        QPDFObjectHandle resources = fetch(qpdf, resources_id);
        if (!resources.isDictionary()) return std::unexpected("Resources dict: " + not_a_dictionary(resources));
        QPDFObjectHandle value = resources.getKey(key);
        // Otherwise a direct dictionary is copied into a new object, and a missing key or any
        // other value is replaced by a new empty dictionary.
        if (value.isIndirect()) return value.getObjGen();
        QPDFObjectHandle own = qpdf.makeIndirectObject(value.isDictionary() ? value.shallowCopy()
                                                                            : QPDFObjectHandle::newDictionary());
        resources.replaceKey(key, own);
        return own.getObjGen();
    } catch (const std::exception& e) {
        return std::unexpected("Resources dict: " + std::string(e.what()));
    }
}

Result<std::string> allocate_resource_name(QPDFObjectHandle category, std::string_view prefix,
                                           std::string_view kind_word) {
    const std::string base(prefix);
    // A category that is not a dictionary has no names taken, so the prefix itself is returned.
    auto taken = [&](const std::string& name) { return category.isDictionary() && category.hasKey("/" + name); };
    if (!taken(base)) return base;
    // With /Im and /Im2 present, prefix "Im" gives "Im3".
    for (int counter = 2; counter <= max_name_counter; ++counter) {
        std::string name = base + std::to_string(counter);
        if (!taken(name)) return name;
    }
    return std::unexpected("could not allocate " + std::string(kind_word) + " name");
}

QPDFObjectHandle content_stream_list(QPDF& qpdf, QPDFObjectHandle contents) {
    QPDFObjectHandle list = QPDFObjectHandle::newArray();
    auto keep_stream = [&](QPDFObjectHandle item) {
        // The original handles are appended, so references stay references; direct values, nulls
        // and dangling references are dropped.
        if (item.isIndirect() && item.isStream()) list.appendItem(item);
    };
    // Resolving lets a reference to an array stand for its elements; a missing /Contents resolves
    // to null and yields an empty array.
    QPDFObjectHandle target = resolve_object(qpdf, contents);
    if (target.isArray()) {
        for (const QPDFObjectHandle& item : target.aitems()) keep_stream(item);
    } else {
        keep_stream(contents);
    }
    return list;
}

Status append_page_content(QPDF& qpdf, QPDFObjGen page_id, std::vector<ContentOperation> operations) {
    Result<std::string> text = encode_content(operations);
    // Encoding happens before the page is touched, so an encoding failure leaves the page
    // unchanged.
    operations.clear();
    if (!text) return std::unexpected("encode content: " + text.error());
    try {
        QPDFObjectHandle page = fetch(qpdf, page_id);
        if (!page.isDictionary()) return std::unexpected("append content: " + not_a_dictionary(page));
        QPDFObjectHandle list = content_stream_list(qpdf, page.getKey("/Contents"));
        // The leading newline keeps this stream's first token apart from the last token of the
        // stream before it, since readers join a page's streams.
        QPDFObjectHandle stream = qpdf.newStream("\n" + *text);
        // Appended last, so the new content draws over the existing content.
        list.appendItem(stream);
        page.replaceKey("/Contents", list);
    } catch (const std::exception& e) {
        return std::unexpected("append content: " + std::string(e.what()));
    }
    return {};
}

}  // namespace sheafmill
