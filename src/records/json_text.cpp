#include "records/json_text.hpp"

#include <cstdlib>
#include <vector>

namespace sheafmill {
namespace {

// JSON text itself never gives a binary value, so one can stand for an
// integer too wide for the reader's integer types.
constexpr std::uint64_t kWideIntegerSubtype = 0x1a;

bool is_integer_literal(std::string_view text) {
    if (text.starts_with('-')) text.remove_prefix(1);
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// The reader's own tree builder, but an integer beyond 64 bits, which it
// would read as a float, is kept as its digits.
class TreeBuilder : public nlohmann::detail::json_sax_dom_parser<Json> {
  public:
    explicit TreeBuilder(Json& root) : json_sax_dom_parser(root, false) {}

    bool number_float(double value, const std::string& literal) {
        if (!is_integer_literal(literal)) return json_sax_dom_parser::number_float(value, literal);
        Json::binary_t digits(std::vector<std::uint8_t>(literal.begin(), literal.end()), kWideIntegerSubtype);
        return json_sax_dom_parser::binary(digits);
    }
};

}  // namespace

Json parse_json_text(std::string_view text) {
    Json root;
    TreeBuilder builder(root);
    if (!Json::sax_parse(text, &builder, nlohmann::detail::input_format_t::json, true, false)) {
        return Json(Json::value_t::discarded);
    }
    return root;
}

std::optional<std::string_view> wide_integer_digits(const Json& value) {
    if (!value.is_binary()) return std::nullopt;
    const Json::binary_t& digits = value.get_binary();
    if (!digits.has_subtype() || digits.subtype() != kWideIntegerSubtype) return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(digits.data()), digits.size());
}

Json plain_json(const Json& value) {
    // Copied from a list of the values still to copy rather than by
    // recursion: a request sets how deep its values are nested.
    Json plain;
    std::vector<std::pair<const Json*, Json*>> pending{{&value, &plain}};
    while (!pending.empty()) {
        auto [from, to] = pending.back();
        pending.pop_back();
        if (std::optional<std::string_view> digits = wide_integer_digits(*from)) {
            *to = std::strtod(std::string(*digits).c_str(), nullptr);
        } else if (from->is_array()) {
            *to = Json::array();
            Json::array_t& items = to->get_ref<Json::array_t&>();
            items.resize(from->size());
            for (std::size_t i = 0; i < items.size(); ++i) pending.emplace_back(&(*from)[i], &items[i]);
        } else if (from->is_object()) {
            *to = Json::object();
            for (auto member = from->begin(); member != from->end(); ++member) {
                pending.emplace_back(&member.value(), &(*to)[member.key()]);
            }
        } else {
            *to = *from;
        }
    }
    return plain;
}

std::string json_text(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace sheafmill
