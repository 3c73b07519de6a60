/*
 * number_of and as_code turn PDF numbers into values and codes for walk_cid_array, which calls its
 * callback once for each code it finds. read_cmap recurses through UseCMap up to a fixed depth,
 * building each CMap on a predefined or embedded base.
 */
#include "pdf_edit/fonts/cid_font_entries.hpp"

#include <algorithm>
#include <string>

namespace sheafmill {

std::optional<double> number_of(QPDFObjectHandle object) {
    if (object.isInteger()) return static_cast<double>(object.getIntValue());
    // The value is rounded through float, so 0.1 comes back as 0.100000001490116...
    if (object.isReal()) return static_cast<double>(static_cast<float>(object.getNumericValue()));
    return std::nullopt;
}

std::uint32_t as_code(double value) {
    // The negated test also catches NaN, for which every comparison is false.
    if (!(value > 0)) return 0;  // negative, zero or not a number
    // Values above 4294967295 are clamped and fractions are cut, so 3.7 gives 3.
    return static_cast<std::uint32_t>(std::min(value, 4294967295.0));
}

bool has_direct_name(QPDFObjectHandle dictionary, const char* key, const char* name) {
    QPDFObjectHandle value = dictionary.getKey(key);
    return !value.isIndirect() && value.isNameAndEquals(name);
}

std::optional<FontCMap> read_cmap(const ObjectReader& read, QPDFObjectHandle encoding, int depth) {
    QPDFObjectHandle resolved = read.resolve(encoding);
    // The name's leading slash is dropped before the predefined lookup.
    if (resolved.isName()) return predefined_cmap(resolved.getName().substr(1));
    // Caps the length of UseCMap chains; without the cap, a CMap that uses itself would recurse
    // without end.
    if (depth > 8) return std::nullopt;
    std::optional<std::string> text = read.stream_data(encoding);
    if (!text) return std::nullopt;
    QPDFObjectHandle dictionary = resolved.isStream() ? resolved.getDict() : resolved;
    QPDFObjectHandle use = dictionary.isDictionary() ? dictionary.getKey("/UseCMap") : QPDFObjectHandle::newNull();
    std::optional<FontCMap> base;
    // A UseCMap entry in the stream's dictionary takes precedence over a usecmap named in the CMap
    // text.
    if (!read.resolve(use).isNull()) {
        base = read_cmap(read, use, depth + 1);
    } else if (std::optional<std::string> name = used_cmap_name(*text)) {
        base = predefined_cmap(*name);
    }
    return embedded_cmap(*text, base);
}

void walk_cid_array(const ObjectReader& read, QPDFObjectHandle array, int group,
                    const std::function<void(std::uint32_t, const std::vector<double>&)>& set) {
    const int count = array.getArrayNItems();
    auto item = [&](int index) { return read.resolve(array.getArrayItem(index)); };
    std::vector<double> values(static_cast<std::size_t>(group));
    int p = 0;
    while (p < count) {
        std::optional<double> first = number_of(item(p));
        // The walk ends at a non-number where a code should be, or at a code with nothing after
        // it.
        if (!first || p + 1 >= count) return;
        const std::uint32_t c = as_code(*first);
        QPDFObjectHandle next = item(p + 1);
        if (next.isArray()) {
            const int n = next.getArrayNItems();
            std::uint32_t code = c;
            for (int j = 0; j + group <= n; j += group) {
                bool all = true;
                for (int g = 0; g < group; ++g) {
                    std::optional<double> v = number_of(read.resolve(next.getArrayItem(j + g)));
                    all = all && v.has_value();
                    values[static_cast<std::size_t>(g)] = v.value_or(0);
                }
                // A group holding a non-number is skipped, but its code still counts, so the
                // groups after it keep their codes.
                if (all) set(code, values);
                ++code;
            }
            p += 2;
            continue;
        }
        // The range form needs c_last and a full group after c, that is, items up to p + 1 +
        // group.
        if (p + 1 + group >= count) return;
        std::optional<double> last = number_of(next);
        if (!last) return;
        for (int g = 0; g < group; ++g) {
            std::optional<double> v = number_of(item(p + 2 + g));
            if (!v) return;
            values[static_cast<std::size_t>(g)] = *v;
        }
        const std::uint32_t c_last = as_code(*last);
        // Example: W entries 5 7 500 give codes 5, 6 and 7 the width 500. A reversed range, or one
        // of more than 65536 codes, is passed over and the walk goes on.
        if (c_last >= c && c_last - c <= 65535) {
            for (std::uint32_t code = c;; ++code) {
                set(code, values);
                // Breaking after the call, rather than testing code <= c_last, keeps the loop from
                // wrapping around when c_last is 4294967295.
                if (code == c_last) break;
            }
        }
        p += 2 + group;
    }
}

}  // namespace sheafmill
