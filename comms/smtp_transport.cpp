// SMTP through libcurl; see smtp_transport.h.
//
// One easy handle lives from Connect to Disconnect: libcurl keeps its
// connection open between transfers, so every message of a run goes over the
// session that Connect opened (a NOOP). Cleaning the handle up sends QUIT.
#include "comms/smtp_transport.h"

#include <curl/curl.h>

#include <cstring>
#include <mutex>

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
    connected_ = curl_easy_perform(curl) == CURLE_OK;
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, nullptr);
    curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
    if (!connected_) {
        curl_easy_cleanup(curl);
        curl_ = nullptr;
    }
    return connected_;
}

bool TCurlSmtpTransport::Connected() const { return connected_; }

bool TCurlSmtpTransport::Send(const std::string& from, const std::vector<std::string>& recipients,
                              const std::string& message, std::string& reason) {
    if (!curl_) {
        reason = "not connected";
        return false;
    }
    CURL* curl = static_cast<CURL*>(curl_);
    TSlist rcpt;
    for (const auto& address : recipients) {
        // Callers pass usable addresses only; anything else never reaches RCPT TO.
        if (!IsUsableMailAddress(address)) continue;
        rcpt.list = curl_slist_append(rcpt.list, Angle(address).c_str());
    }
    if (!rcpt.list) {
        reason = "no recipient";
        return false;
    }
    const std::string mailFrom = IsUsableMailAddress(from) ? Angle(from) : "<>";
    TUpload upload{&message};
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, mailFrom.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt.list);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));
    const CURLcode result = curl_easy_perform(curl);
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, nullptr);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 0L);
    if (result == CURLE_OK) return true;
    reason = curl_easy_strerror(result);
    long code = 0;
    if (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code) == CURLE_OK && code != 0)
        reason += " (" + std::to_string(code) + ")";
    return false;
}

void TCurlSmtpTransport::Disconnect() {
    if (curl_) curl_easy_cleanup(static_cast<CURL*>(curl_));
    curl_ = nullptr;
    connected_ = false;
}

}  // namespace vesora
