#include "pdf_edit/content_wrap.hpp"

#include <exception>
#include <string>

#include "pdf_edit/content_encoder.hpp"
#include "pdf_edit/page_helpers.hpp"
#include "pdf_edit/content_tokens.hpp"
#include "pdf_edit/redaction/flate_workers.hpp"

namespace sheafmill {
namespace {

using Type = ContentToken::Type;

bool is_word(const ContentToken& token, std::string_view word) {
    return token.type == Type::word && token.text == word;
}

// The page's streams as one content, one line feed between them, as readers
// join them. A stream that cannot be read adds nothing.
std::string joined_content(const ObjectReader& read, QPDFObjectHandle streams) {
    std::string joined;
    for (const QPDFObjectHandle& stream : streams.aitems()) {
        std::optional<std::string> text = read.stream_data(stream);
        if (!text) continue;
        if (joined.empty()) {
            joined = std::move(*text);
        } else {
            joined += '\n';
            joined += *text;
        }
    }
    return joined;
}

// What closes the content: the open text object, then every open "q" and
// the one in front of the content.
std::string closing_text(const OpenContent& open) {
    std::vector<ContentOperation> operations;
    if (open.text) operations.push_back({"ET", {}});
    for (std::size_t i = 0; i <= open.saves; ++i) operations.push_back({"Q", {}});
    return "\n" + encode_content(operations).value_or("");
}

}  // namespace

OpenContent open_content(std::string_view content) {
    OpenContent open;
    ContentTokenizer tokens(content);
    for (ContentToken token = tokens.next(); token.type != Type::end; token = tokens.next()) {
        if (token.type != Type::word) continue;
        if (token.text == "q") {
            ++open.saves;
        } else if (token.text == "Q") {
            if (open.saves > 0) {
                --open.saves;
            } else {
                open.unmatched_restores.push_back(token.offset);
            }
        } else if (token.text == "BT") {
            open.text = true;
        } else if (token.text == "ET") {
            open.text = false;
        } else if (token.text == "BI") {
            // The image's entries up to "ID", then its data.
            do {
                token = tokens.next();
            } while (token.type != Type::end && !is_word(token, "ID"));
            if (token.type == Type::end || !tokens.skip_inline_image_data()) break;
        }
    }
    return open;
}

Status wrap_page_content(QPDF& qpdf, QPDFObjGen page_id, const ObjectReader& read) {
    try {
        QPDFObjectHandle page = qpdf.getObject(page_id);
        if (!page.isDictionary()) {
            return std::unexpected(std::string("wrap page content: expected a dictionary, found ") +
                                   page.getTypeName());
        }
        QPDFObjectHandle own = content_stream_list(qpdf, page.getKey("/Contents"));
        if (own.getArrayNItems() == 0) return {};
        std::string content = joined_content(read, own);
        const OpenContent open = open_content(content);

        QPDFObjectHandle wrapped = QPDFObjectHandle::newArray();
        wrapped.appendItem(qpdf.newStream(std::string("q\n")));
        if (open.unmatched_restores.empty()) {
            for (const QPDFObjectHandle& stream : own.aitems()) wrapped.appendItem(stream);
        } else {
            // "Q" is a token of one byte; a blank in its place keeps every
            // other byte where it was.
            for (std::size_t at : open.unmatched_restores) content[at] = ' ';
            QPDFObjectHandle cleaned = qpdf.newStream();
            set_flate_data(cleaned, std::move(content), nullptr);
            wrapped.appendItem(cleaned);
        }
        wrapped.appendItem(qpdf.newStream(closing_text(open)));
        page.replaceKey("/Contents", wrapped);
    } catch (const std::exception& e) {
        return std::unexpected("wrap page content: " + std::string(e.what()));
    }
    return {};
}

}  // namespace sheafmill
