// Message composition over GMime; see mail_message.h.
#include "comms/mail_message.h"

#include <gmime/gmime.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "comms/mail_address_list.h"

namespace vesora {

namespace {

void InitGMime() {
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

// Owns one reference of a GObject.
template <class T>
struct TGObject {
    explicit TGObject(T* p) : ptr(p) {}
    ~TGObject() {
        if (ptr) g_object_unref(ptr);
    }
    TGObject(const TGObject&) = delete;
    TGObject& operator=(const TGObject&) = delete;
    T* ptr;
};

// A header's text on one line: a control character (a line break, NUL)
// becomes a blank, so no value can end its header or start another one.
std::string OneLine(const std::string& text) {
    std::string out = text;
    for (auto& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return out;
}

std::string ToUnixLineEnds(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// A leaf part holding bytes, with its content type and transfer encoding.
GMimePart* NewPart(const char* type, const char* subtype, const std::string& bytes, GMimeContentEncoding encoding) {
    GMimePart* part = g_mime_part_new_with_type(type, subtype);
    TGObject<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
    TGObject<GMimeDataWrapper> content(g_mime_data_wrapper_new_with_stream(stream.ptr, GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(part, content.ptr);
    g_mime_part_set_content_encoding(part, encoding);
    return part;
}

}  // namespace

TMailComposer::TMailComposer(TMailHeaders headers, const std::vector<std::string>& attachmentPaths)
    : headers_(std::move(headers)) {
    InitGMime();
    for (const auto& path : attachmentPaths) {
        std::ifstream in(path, std::ios::binary);
        if (!in) throw EMailAttachment(path);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) throw EMailAttachment(path);
        attachments_.push_back({std::filesystem::path(path).filename().string(), std::move(bytes)});
    }
}

TMailComposer::~TMailComposer() = default;

bool TMailComposer::HasAttachments() const { return !attachments_.empty(); }

std::string TMailComposer::Compose(const std::string& body, bool html, const std::string& toName,
                                   const std::string& toAddress) const {
    TGObject<GMimeMessage> message(g_mime_message_new(TRUE));
    if (IsUsableMailAddress(headers_.SenderAddress))
        g_mime_message_add_mailbox(message.ptr, GMIME_ADDRESS_TYPE_FROM, OneLine(headers_.SenderName).c_str(),
                                   headers_.SenderAddress.c_str());
    if (IsUsableMailAddress(headers_.ReplyTo))
        g_mime_message_add_mailbox(message.ptr, GMIME_ADDRESS_TYPE_REPLY_TO, OneLine(headers_.SenderName).c_str(),
                                   headers_.ReplyTo.c_str());
    if (IsUsableMailAddress(toAddress))
        g_mime_message_add_mailbox(message.ptr, GMIME_ADDRESS_TYPE_TO, OneLine(toName).c_str(), toAddress.c_str());
    g_mime_message_set_subject(message.ptr, OneLine(headers_.Subject).c_str(), "utf-8");
    GDateTime* now = g_date_time_new_now_local();
    g_mime_message_set_date(message.ptr, now);
    g_date_time_unref(now);
    char* id = g_mime_utils_generate_message_id("vesora.localhost");
    g_mime_message_set_message_id(message.ptr, id);
    g_free(id);
    if (!headers_.Mailer.empty())
        g_mime_object_set_header(GMIME_OBJECT(message.ptr), "X-Mailer", OneLine(headers_.Mailer).c_str(), "utf-8");

    TGObject<GMimePart> text(
        NewPart("text", html ? "html" : "plain", ToUnixLineEnds(body), GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE));
    g_mime_object_set_content_type_parameter(GMIME_OBJECT(text.ptr), "charset", "utf-8");
    if (attachments_.empty()) {
        g_mime_message_set_mime_part(message.ptr, GMIME_OBJECT(text.ptr));
    } else {
        TGObject<GMimeMultipart> mixed(g_mime_multipart_new_with_subtype("mixed"));
        g_mime_multipart_add(mixed.ptr, GMIME_OBJECT(text.ptr));
        for (const auto& attachment : attachments_) {
            TGObject<GMimePart> part(
                NewPart("application", "octet-stream", attachment.Bytes, GMIME_CONTENT_ENCODING_BASE64));
            g_mime_part_set_filename(part.ptr, OneLine(attachment.FileName).c_str());
            g_mime_multipart_add(mixed.ptr, GMIME_OBJECT(part.ptr));
        }
        g_mime_message_set_mime_part(message.ptr, GMIME_OBJECT(mixed.ptr));
    }

    GMimeFormatOptions* options = g_mime_format_options_new();
    g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
    TGObject<GMimeStream> out(g_mime_stream_mem_new());
    g_mime_object_write_to_stream(GMIME_OBJECT(message.ptr), options, out.ptr);
    g_mime_format_options_free(options);
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.ptr));
    return std::string(reinterpret_cast<const char*>(bytes->data), bytes->len);
}

}  // namespace vesora
