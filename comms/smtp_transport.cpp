// SMTP through libcurl; see smtp_transport.h.
//
// One easy handle lives from Connect until a failure or Disconnect: libcurl
// keeps its connection open between transfers, so the messages of a run go
// over the session Connect opened (a NOOP) for as long as it stays sound.
// The server's replies reach a debug callback, which pairs each RCPT with
// its reply and notes whether the reply to the end of the data came.
#include "comms/smtp_transport.h"

#include <curl/curl.h>

#include <cctype>
#include <cstring>
#include <mutex>
#include <string_view>

#include "comms/mail_address_list.h"
#include "platform/os/text_case.h"

namespace vesora {

namespace {

constexpr int kSmtpsPort = 465;

void InitCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct TUpload {
    const std::string* Data;
    std::size_t Offset = 0;
};

std::size_t ReadUpload(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto* upload = static_cast<TUpload*>(user);
    const std::size_t room = size * count;
    const std::size_t left = upload->Data->size() - upload->Offset;
    const std::size_t n = left < room ? left : room;
    std::memcpy(buffer, upload->Data->data() + upload->Offset, n);
    upload->Offset += n;
    return n;
}

std::size_t DiscardBody(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// A recipient list for libcurl; freed with the object.
struct TSlist {
    ~TSlist() { curl_slist_free_all(list); }
    curl_slist* list = nullptr;
};

std::string Angle(const std::string& address) { return "<" + address + ">"; }

// The replies of one transfer, read as libcurl hands over what it writes and
// reads. Only commands and reply lines are looked at; the message itself
// and the login are not kept.
struct TTranscript {
    std::string PendingRecipient;  // the RCPT awaiting its reply
    bool InData = false;           // 354 came, and no reply after the data yet
    std::string Line;              // a reply line being assembled
    std::string LastReply;         // the last complete reply line
    std::vector<TSmtpRefusal> Refused;

    void Command(std::string_view text) {
        if (text.size() >= 8 && StartsWithNoCase(text, "RCPT TO:")) {
            std::string address(text.substr(8));
            while (!address.empty() && (address.back() == '\n' || address.back() == '\r')) address.pop_back();
            if (address.size() >= 2 && address.front() == '<' && address.back() == '>')
                address = address.substr(1, address.size() - 2);
            PendingRecipient = address;
        } else {
            PendingRecipient.clear();
        }
    }
    void Reply(std::string_view bytes) {
        for (char c : bytes) {
            if (c == '\r') continue;
            if (c != '\n') {
                Line += c;
                continue;
            }
            // The last line of a reply has a blank (or nothing) after its code.
            if (Line.size() >= 3 && (Line.size() == 3 || Line[3] == ' ')) Complete(Line);
            Line.clear();
        }
    }
    void Complete(const std::string& line) {
        LastReply = line;
        if (!PendingRecipient.empty()) {
            if (line[0] != '2') Refused.push_back({PendingRecipient, line});
            PendingRecipient.clear();
        }
        InData = line.starts_with("354");
    }
    static bool StartsWithNoCase(std::string_view text, std::string_view head) {
        for (std::size_t i = 0; i < head.size(); ++i)
            if (std::toupper(static_cast<unsigned char>(text[i])) != head[i]) return false;
        return true;
    }
};

// Why an exchange broke off, in the user's words.
std::string FailureText(CURLcode code) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return "Le serveur SMTP n'a pas répondu à temps.";
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
            return "La connexion avec le serveur SMTP a été interrompue.";
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
            return "Le serveur SMTP ne peut pas être contacté.";
        case CURLE_LOGIN_DENIED:
            return "Le serveur SMTP a refusé l'identification.";
        default:
            return std::string("Erreur de communication avec le serveur SMTP (") + curl_easy_strerror(code) + ").";
    }
}

int Observe(CURL*, curl_infotype type, char* data, std::size_t size, void* user) {
    auto* transcript = static_cast<TTranscript*>(user);
    if (type == CURLINFO_HEADER_OUT) transcript->Command(std::string_view(data, size));
    if (type == CURLINFO_HEADER_IN) transcript->Reply(std::string_view(data, size));
    return 0;
}

}  // namespace

TCurlSmtpTransport::TCurlSmtpTransport(TSmtpSettings settings) : settings_(std::move(settings)) { InitCurl(); }

TCurlSmtpTransport::~TCurlSmtpTransport() { Disconnect(); }

std::string TCurlSmtpTransport::ServerUrl(const TSmtpSettings& settings) {
    const std::string scheme = settings.Port == kSmtpsPort ? "smtps://" : "smtp://";
    std::string host = Trim(settings.Host);
    // An IPv6 literal goes in brackets.
    if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
    return scheme + host + ":" + std::to_string(settings.Port);
}

void TCurlSmtpTransport::ApplySettings() {
    CURL* curl = static_cast<CURL*>(curl_);
    curl_easy_setopt(curl, CURLOPT_URL, ServerUrl(settings_).c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(settings_.TimeoutSeconds));
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(settings_.TimeoutSeconds));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, DiscardBody);
    if (!Trim(settings_.Password).empty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, settings_.User.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, settings_.Password.c_str());
    }
}

bool TCurlSmtpTransport::Connect() {
    Disconnect();
    curl_ = curl_easy_init();
    if (!curl_) return false;
    ApplySettings();
    CURL* curl = static_cast<CURL*>(curl_);
    // A NOOP opens the session (greeting, EHLO, STARTTLS, AUTH) without mail.
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "NOOP");
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    const CURLcode result = curl_easy_perform(curl);
    connected_ = result == CURLE_OK;
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, nullptr);
    curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
    if (!connected_) {
        connectFailure_ = FailureText(result);
        Drop();
    }
    return connected_;
}

bool TCurlSmtpTransport::Connected() const { return connected_; }

TSmtpSendResult TCurlSmtpTransport::Send(const std::string& from, const std::vector<std::string>& recipients,
                                         const std::string& message) {
    TSmtpSendResult sent;
    TSlist rcpt;
    std::size_t listed = 0;
    for (const auto& address : recipients) {
        // Callers pass usable addresses only; anything else never reaches RCPT TO.
        if (!IsUsableMailAddress(address)) continue;
        rcpt.list = curl_slist_append(rcpt.list, Angle(address).c_str());
        ++listed;
    }
    if (!rcpt.list) {
        sent.Reason = "no recipient";
        return sent;
    }
    if (!curl_ && !Connect()) {
        sent.Reason = connectFailure_;
        return sent;
    }
    CURL* curl = static_cast<CURL*>(curl_);
    const std::string mailFrom = IsUsableMailAddress(from) ? Angle(from) : "<>";
    TUpload upload{&message};
    TTranscript transcript;
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, mailFrom.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt.list);
    // A refused recipient leaves the others theirs.
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT_ALLLOWFAILS, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, Observe);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &transcript);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    const CURLcode result = curl_easy_perform(curl);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, nullptr);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, nullptr);
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, nullptr);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 0L);
    sent.Refused = std::move(transcript.Refused);
    if (result == CURLE_OK) {
        sent.Sent = true;
        return sent;
    }
    // The whole message was handed over and the server never said what it
    // made of it: it may have stored it.
    sent.MaybeSent = transcript.InData && upload.Offset == message.size();
    // The server's own word when its last reply refused something, or when
    // it refused every recipient; else what broke the exchange.
    const std::string& last = transcript.LastReply;
    if (!last.empty() && (last[0] == '4' || last[0] == '5'))
        sent.Reason = last;
    else if (!sent.Refused.empty() && sent.Refused.size() == listed)
        sent.Reason = sent.Refused.back().Reason;
    else
        sent.Reason = FailureText(result);
    Drop();
    return sent;
}

void TCurlSmtpTransport::Drop() {
    if (curl_) {
        CURL* curl = static_cast<CURL*>(curl_);
        // The connection goes with the handle; a QUIT libcurl may still
        // send waits a second at most for its reply.
        curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, 1L);
        curl_easy_cleanup(curl);
    }
    curl_ = nullptr;
    connected_ = false;
}

void TCurlSmtpTransport::Disconnect() {
    if (curl_) curl_easy_cleanup(static_cast<CURL*>(curl_));
    curl_ = nullptr;
    connected_ = false;
}

}  // namespace vesora
