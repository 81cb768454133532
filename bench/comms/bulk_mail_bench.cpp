// A personalised bulk e-mail run of 10,000 messages to the loopback SMTP
// server of the tests, beside a bare libcurl loop that sends the same number
// of prebuilt messages over one connection: what the run adds (the
// substitution, the composition, the recipient walk) shows as the ratio.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "comms/mail_bulk_run.h"

namespace {

using namespace vesora;
namespace fs = std::filesystem;

// Times bulk mail against a local SMTP server run as a child process, and the merge step on its
// own. TServer starts the server and learns its port; the personalised run then walks TPeople,
// merges each contact through TTable and TMailMerge and sends by TCurlSmtpTransport, while the
// bare loop hands one fixed text to libcurl. Both send kMessages messages, so their times compare
// directly. The last two benchmarks merge the same self-naming letter in C++ and in Python,
// without any mail.
constexpr int kMessages = 10000;

class TServer {
public:
    // Returns once the script has printed its port, so the read below doubles as the wait for the
    // server. If the pipe, the fork or the script fails, port stays 0.
    TServer() {
        folder = fs::temp_directory_path() / ("vesora_bench_smtp_" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        int out[2];
        if (pipe(out) != 0) return;
        pid = fork();
        if (pid == 0) {
            // The script's standard output becomes the pipe; both original ends are then closed,
            // as the copy on descriptor 1 is enough.
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            execl("/usr/bin/python3", "python3", VESORA_SMTP_SERVER_SCRIPT, folder.c_str(), static_cast<char*>(nullptr));
            // Reached only when execl fails. _exit leaves without running the exit handlers and
            // stdio flushes inherited from the benchmark process.
            _exit(127);
        }
        // The parent must drop its own write end, or fscanf would wait forever for an end of file
        // after a child that died without printing.
        close(out[1]);
        FILE* in = fdopen(out[0], "r");
        if (fscanf(in, "%d", &port) != 1) port = 0;
        fclose(in);
    }
    ~TServer() {
        // The test matters for pid -1, which a failed pipe or fork leaves: kill would take it as
        // every process it may signal. The wait comes before the folder is removed, so the server
        // is no longer writing there.
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        fs::remove_all(folder);
    }
    fs::path folder;
    pid_t pid = -1;
    int port = 0;
};

class TTable : public TWildcardTable {
public:
    // First step of a substitution: FIRSTNAME gives [Nom], the pairs handed to TMailMerge lead
    // from Nom to the field Nombre, and the contact's FieldText supplies the text. A name outside
    // the map gives no row.
    std::optional<TWildcardRow> FindWildcard(const std::string& name) override {
        static const std::map<std::string, std::string> rows = {
            {"FIRSTNAME", "[Nom]"}, {"NAME", "[Nom complet]"}, {"PHONE", "[Téléphone]"}, {"DATE", ""}};
        const auto it = rows.find(name);
        if (it == rows.end()) return std::nullopt;
        return TWildcardRow{it->first, it->second, true};
    }
};

class TPeople : public TMailRecipients, public TMailMergeContact {
public:
    int at = 0;
    int Count() override { return kMessages; }
    void First() override { at = 0; }
    void Next() override { ++at; }
    std::string Address() override { return "client" + std::to_string(at) + "@example.org"; }
    std::string Name() override { return {}; }
    bool UseGivenName() override { return false; }
    const TMailMergeContact& Contact() override { return *this; }
    std::string FieldText(const std::string& field) const override {
        if (field == "Nombre") return "Client " + std::to_string(at);
        if (field == "sNombreCompleto") return "M. Client Numéro " + std::to_string(at);
        return "01 02 03 04 " + std::to_string(at % 100);
    }
    std::string MemoRows(const std::string&, int) const override { return {}; }
};

// A peak, not the present use: it never falls, so a difference of two readings is 0 when the work
// between them stays under an earlier peak.
long MaxRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_PersonalisedRun(benchmark::State& state) {
    TServer server;
    TTable table;
    TMailMerge merge(table, {{"Nom", "Nombre"}, {"Nom complet", "sNombreCompleto"}, {"Téléphone", "Telefono"}});
    for (auto _ : state) {
        TPeople people;
        TBulkMailSettings settings;
        settings.Kind = mkOnePerRecipient;
        settings.Headers = {"Vesora", "moi@example.org", "", "Nouvelle version", "Vesora"};
        settings.Body = {"Bonjour <<FIRSTNAME>>,", "", "Vos coordonnées : <<NAME>>, <<PHONE>>.",
                         "À jour le <<DATE>>.", "Cordialement."};
        TCurlSmtpTransport transport({"127.0.0.1", server.port, "", "", 20});
        TBulkMailRun run(transport, merge, people, settings);
        // Read after the transport and the run are built, so the growth covers Run alone.
        const long before = MaxRssKb();
        const auto result = run.Run([] { return 40973.5; });
        state.counters["sent"] = result.Sent;
        state.counters["rss_growth_kb"] = double(MaxRssKb() - before);
    }
}
// Real time, because much of the work happens in the server process and in waiting for it, which
// this process's CPU time leaves out.
BENCHMARK(BM_PersonalisedRun)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The libcurl read callback: it copies what fits and advances the cursor. With 300 bytes to send
// and room for 256 it returns 256, then 44, then 0, which tells libcurl that the message has
// ended.
std::size_t ReadString(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto* cursor = static_cast<std::pair<const std::string*, std::size_t>*>(user);
    const std::size_t n = std::min(size * count, cursor->first->size() - cursor->second);
    std::memcpy(buffer, cursor->first->data() + cursor->second, n);
    cursor->second += n;
    return n;
}

// The bare loop sends one prebuilt message: a small one (state.range(0) 0),
// or one the composer made, of the personalised run's size (1).
void BM_BareLibcurlLoop(benchmark::State& state) {
    TServer server;
    const std::string message =
        state.range(0) == 0
            ? "From: moi@example.org\r\nTo: x@example.org\r\nSubject: Nouvelle version\r\n\r\nBonjour,\r\n"
            : TMailComposer({"Vesora", "moi@example.org", "", "Nouvelle version", "Vesora"}, {})
                  .Compose("Bonjour Client 1234,\r\n\r\nVos coordonnées : M. Client Numéro 1234, 01 02 03 04 34."
                           "\r\nÀ jour le 5-mar-2012.\r\nCordialement.",
                           false, "", "client1234@example.org");
    state.counters["bytes"] = double(message.size());
    for (auto _ : state) {
        // One handle serves all the messages, which lets libcurl keep the connection open between
        // transfers; a handle made inside the loop would connect each time.
        CURL* curl = curl_easy_init();
        const std::string url = "smtp://127.0.0.1:" + std::to_string(server.port);
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_MAIL_FROM, "<moi@example.org>");
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadString);
        int sent = 0;
        for (int i = 0; i < kMessages; ++i) {
            const std::string rcpt = "<client" + std::to_string(i) + "@example.org>";
            curl_slist* list = curl_slist_append(nullptr, rcpt.c_str());
            // A new cursor for each message: the last transfer left the old one at the end, and
            // reusing it would send an empty body.
            std::pair<const std::string*, std::size_t> cursor{&message, 0};
            curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, list);
            curl_easy_setopt(curl, CURLOPT_READDATA, &cursor);
            if (curl_easy_perform(curl) == CURLE_OK) ++sent;
            // Freed only after the transfer, since libcurl keeps the pointer to the list and does
            // not copy it. The next turn sets a new list before performing again.
            curl_slist_free_all(list);
        }
        curl_easy_cleanup(curl);
        state.counters["sent"] = sent;
    }
}
BENCHMARK(BM_BareLibcurlLoop)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The merge of one contact whose fields hold their own wildcards twice, as
// an import or a synchronisation can bring, into a letter of 200 lines that
// names every field on every line: the time and the merged size stay those
// of plain values (the fields are inserted, never scanned again). Python's
// re.sub with a function over the same letter and values is the peer.
class TSelfNamingContact : public TMailMergeContact {
public:
    std::string FieldText(const std::string& field) const override {
        if (field == "Nombre") return "<<FIRSTNAME>><<FIRSTNAME>>";
        if (field == "sNombreCompleto") return "<<NAME>><<NAME>><<FIRSTNAME>>";
        return "<<PHONE>><<PHONE>>";
    }
    std::string MemoRows(const std::string&, int) const override { return {}; }
};

constexpr int kLetterLines = 200;
// One pass turns these 59 bytes into 115, as the fields put in take 26, 29, 18 and 26 bytes; 200
// lines make 23,000. Scanning the inserted text again would find new wildcards and keep growing.
constexpr const char* kLetterLine = "Bonjour <<FIRSTNAME>>, <<NAME>> : <<PHONE>>, <<FIRSTNAME>>.";

void BM_MergeSelfNamingFields(benchmark::State& state) {
    TTable table;
    TMailMerge merge(table, {{"Nom", "Nombre"}, {"Nom complet", "sNombreCompleto"}, {"Téléphone", "Telefono"}});
    const std::vector<std::string> letter(kLetterLines, kLetterLine);
    TSelfNamingContact contact;
    std::vector<std::string> out;
    std::size_t bytes = 0;
    for (auto _ : state) {
        merge.SustituirComodines(false, "", contact, out, letter, 40973.5);
        // Starts again at each iteration, so the counter reports one merged letter and not the sum
        // of them all.
        bytes = 0;
        for (const auto& line : out) bytes += line.size();
        benchmark::DoNotOptimize(out);
    }
    state.counters["merged_bytes"] = double(bytes);
}
BENCHMARK(BM_MergeSelfNamingFields)->Unit(benchmark::kMicrosecond);

void BM_PythonMergeSameLetter(benchmark::State& state) {
    constexpr int kRounds = 1000;
    // The script times its own loop and prints the mean of 1,000 rounds, which keeps the
    // interpreter's start and the import out of the result. An unknown wildcard is put back as it
    // was found.
    const std::string script = std::string("import re, time\n"
                                           "values = {'FIRSTNAME': '<<FIRSTNAME>><<FIRSTNAME>>', "
                                           "'NAME': '<<NAME>><<NAME>><<FIRSTNAME>>', 'PHONE': '<<PHONE>><<PHONE>>'}\n"
                                           "letter = ['") + kLetterLine + "'] * " + std::to_string(kLetterLines) +
                               "\npattern = re.compile(r'<<([^<>]*)>>')\n"
                               "start = time.perf_counter()\n"
                               "for _ in range(" + std::to_string(kRounds) + "):\n"
                               "    out = [pattern.sub(lambda m: values.get(m.group(1).upper(), m.group(0)), l) "
                               "for l in letter]\n"
                               "print((time.perf_counter() - start) / " + std::to_string(kRounds) +
                               ", sum(len(l) for l in out))\n";
    for (auto _ : state) {
        // The shell receives the script between double quotes, so neither it nor kLetterLine may
        // hold a double quote, a dollar sign, a backtick or a backslash; a single quote in
        // kLetterLine would end the Python string.
        const std::string command = "/usr/bin/python3 -c \"" + script + "\"";
        double seconds = 0, bytes = 0;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            if (std::fscanf(pipe, "%lf %lf", &seconds, &bytes) != 2) state.SkipWithError("python3 failed");
            pclose(pipe);
        }
        // UseManualTime takes this value as the iteration's time, in place of the time popen took.
        state.SetIterationTime(seconds);
        state.counters["merged_bytes"] = bytes;
    }
}
BENCHMARK(BM_PythonMergeSameLetter)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
