// Message composition over GMime; see mail_message.h.
#include "comms/mail_message.h"

#include <gmime/gmime.h>

#include <algorithm>
#include <cctype>
#include <cstring>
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

bool IsAscii(const std::string& text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

// Base64 encoded words of UTF-8 text, cut between characters so that each
// word stays within the 75 characters a word may take.
std::string EncodedWords(const std::string& text) {
    constexpr std::size_t kChunk = 45;  // bytes: 60 characters of base64
    std::string words;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = std::min(text.size(), at + kChunk);
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(text.data() + at), end - at);
        if (!words.empty()) words += ' ';
        words += std::string("=?utf-8?b?") + encoded + "?=";
        g_free(encoded);
        at = end;
    }
    return words;
}

// The display name for GMime, which writes an ASCII name as it stands: one
// that holds "=?" would reach the reader decoded into something else, so it
// goes as encoded words of itself.
std::string DisplayName(const std::string& name) {
    const std::string line = OneLine(name);
    return line.find("=?") == std::string::npos ? line : EncodedWords(line);
}

// A file name's value in the RFC 2231 form (charset, empty language,
// percent escapes).
std::string ExtendedValue(const std::string& name) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string value = "utf-8''";
    for (unsigned char c : name) {
        if (std::isalnum(c) || std::strchr("!#$&+-.^_`|~", c)) {
            value += static_cast<char>(c);
        } else {
            value += '%';
            value += kHex[c >> 4];
            value += kHex[c & 0xF];
        }
    }
    return value;
}

// A header address of ours: letters outside ASCII before the "@" need an
// SMTPUTF8 session, which the run does not open; the domain GMime writes in
// its ASCII form itself.
void CheckHeaderAddress(const std::string& address, const char* role) {
    if (!IsUsableMailAddress(address)) return;
    if (IsAscii(address.substr(0, address.rfind('@')))) return;
    throw EMailAddress(std::string("L'adresse ") + role + " \"" + address +
                       "\" contient des caractères accentués avant le « @ » : le serveur SMTP ne peut pas la "
                       "transmettre.\rCorrigez-la et essayez à nouveau.");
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
    CheckHeaderAddress(headers_.SenderAddress, "de l'expéditeur");
    CheckHeaderAddress(headers_.ReplyTo, "de réponse");
    for (const auto& path : attachmentPaths) {
        std::ifstream in(path, std::ios::binary);
        if (!in) throw EMailAttachment(path);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) throw EMailAttachment(path);
        std::string name = OneLine(std::filesystem::path(path).filename().string());
        std::string placeholder;
        if (!IsAscii(name)) {
            char* id = g_mime_utils_generate_message_id("x");
            placeholder = "vesora-name-" + std::to_string(attachments_.size()) + "-";
            for (const char* c = id; *c && *c != '@'; ++c)
                if (std::isalnum(static_cast<unsigned char>(*c))) placeholder += *c;
            g_free(id);
        }
        attachments_.push_back({std::move(name), std::move(bytes), std::move(placeholder)});
    }
}

TMailComposer::~TMailComposer() = default;

bool TMailComposer::HasAttachments() const { return !attachments_.empty(); }

std::string TMailComposer::Compose(const std::string& body, bool html, const std::string& toName,
                                   const std::string& toAddress) const {
    TGObject<GMimeMessage> message(g_mime_message_new(TRUE));
    if (IsUsableMailAddress(headers_.SenderAddress))
        g_mime_message_add_mailbox(message.ptr, GMIME_ADDRESS_TYPE_FROM, DisplayName(headers_.SenderName).c_str(),
                                   headers_.SenderAddress.c_str());
    if (IsUsableMailAddress(headers_.ReplyTo))
        g_mime_message_add_mailbox(message.ptr, GMIME_ADDRESS_TYPE_REPLY_TO, DisplayName(headers_.SenderName).c_str(),
                                   headers_.ReplyTo.c_str());
    if (IsUsableMailAddress(toAddress))
        g_mime_message_add_mailbox(message.ptr, GMIME_ADDRESS_TYPE_TO, DisplayName(toName).c_str(), toAddress.c_str());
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
            const std::string& name = attachment.Placeholder.empty() ? attachment.FileName : attachment.Placeholder;
            g_mime_part_set_filename(part.ptr, name.c_str());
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
    std::string written(reinterpret_cast<const char*>(bytes->data), bytes->len);
    // A name outside ASCII: the plain parameter as an encoded word for
    // readers without RFC 2231, and the extended one beside it.
    for (const auto& attachment : attachments_) {
        if (attachment.Placeholder.empty()) continue;
        const std::string plainValue = "\"" + EncodedWords(attachment.FileName) + "\"";
        const std::string extended = ExtendedValue(attachment.FileName);
        for (const char* parameter : {"filename", "name"}) {
            const std::string placed = std::string(parameter) + "=" + attachment.Placeholder;
            const std::string both =
                std::string(parameter) + "=" + plainValue + ";\r\n\t" + parameter + "*=" + extended;
            if (const auto at = written.find(placed); at != std::string::npos)
                written.replace(at, placed.size(), both);
        }
    }
    return written;
}

}  // namespace vesora
