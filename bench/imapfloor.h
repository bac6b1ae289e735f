#pragma once

// The floor of the wire for an inbox load: a minimal IMAP client straight on
// OpenSSL that sends the commands of the mail window's load (LOGIN, SELECT,
// SEARCH ALL, FETCH n (RFC822) for the newest twenty from the last back,
// LOGOUT), one at a time, and reads each reply with 1 MiB reads until its
// tagged line has come, without parsing anything but the SEARCH numbers.
// Plain C++ and OpenSSL, no Qt: what any client must at least spend.

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace zorva::bench {

struct FloorLoad
{
    double seconds = 0;
    long long messageBytes = 0; // all FETCH reply bytes
    int count = 0;
};

class FloorClient
{
public:
    FloorClient(const std::string &ip, int port, const std::string &caFile)
    {
        m_ctx = SSL_CTX_new(TLS_client_method());
        if (!m_ctx || SSL_CTX_load_verify_locations(m_ctx, caFile.c_str(), nullptr) != 1)
            fail("CA file");
        SSL_CTX_set_verify(m_ctx, SSL_VERIFY_PEER, nullptr);

        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        if (m_fd < 0 || inet_pton(AF_INET, ip.c_str(), &address.sin_addr) != 1
            || ::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            fail("connect");
        m_ssl = SSL_new(m_ctx);
        // The server's certificate must name the address, as Qt checks it.
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(m_ssl), ip.c_str());
        SSL_set_fd(m_ssl, m_fd);
        if (SSL_connect(m_ssl) != 1)
            fail("TLS handshake");
        m_buffer.resize(1 << 20);
    }

    ~FloorClient()
    {
        if (m_ssl)
            SSL_free(m_ssl);
        if (m_fd >= 0)
            ::close(m_fd);
        if (m_ctx)
            SSL_CTX_free(m_ctx);
    }

    FloorClient(const FloorClient &) = delete;
    FloorClient &operator=(const FloorClient &) = delete;

    void readGreeting() { readUntil("", nullptr); }

    // Sends "<tag> <command>" and reads to the end of its tagged reply line.
    // Returns the bytes read; `keep` gets them when given.
    long long command(const std::string &command, std::string *keep = nullptr)
    {
        const std::string tag = "F" + std::to_string(++m_tags);
        const std::string line = tag + " " + command + "\r\n";
        if (SSL_write(m_ssl, line.data(), int(line.size())) != int(line.size()))
            fail("write");
        return readUntil(tag, keep);
    }

private:
    [[noreturn]] static void fail(const char *what)
    {
        throw std::runtime_error(std::string("floor client: ") + what);
    }

    // Reads until a line that starts with `tag` and a blank (any line when
    // tag is empty) has come in whole. With one command at a time, that
    // line is the last thing the server sends, so only the line at the end
    // of each read is looked at: no pass over the data.
    long long readUntil(const std::string &tag, std::string *keep)
    {
        const std::string start = tag.empty() ? std::string() : tag + " ";
        // The start of the line that the last read left unfinished.
        std::string carry;
        long long total = 0;
        for (;;) {
            const int n = SSL_read(m_ssl, m_buffer.data(), int(m_buffer.size()));
            if (n <= 0)
                fail("connection closed");
            total += n;
            const char *data = m_buffer.data();
            if (keep)
                keep->append(data, size_t(n));
            const char *lineEnd = data + n;
            const auto *before = static_cast<const char *>(memrchr(data, '\n', size_t(n - (data[n - 1] == '\n'))));
            std::string last = before ? std::string() : carry;
            const char *from = before ? before + 1 : data;
            last.append(from, size_t(std::min<long>(long(lineEnd - from), 64)));
            if (data[n - 1] == '\n' && last.compare(0, start.size(), start) == 0)
                return total;
            carry = data[n - 1] == '\n' ? std::string() : last;
        }
    }

    SSL_CTX *m_ctx = nullptr;
    SSL *m_ssl = nullptr;
    int m_fd = -1;
    int m_tags = 0;
    std::vector<char> m_buffer;
};

// A whole load, timed from the connection to the end of LOGOUT.
inline FloorLoad floorLoad(const std::string &ip, const std::string &caFile, const std::string &user,
                           const std::string &password)
{
    const auto start = std::chrono::steady_clock::now();
    FloorLoad r;
    {
        FloorClient client(ip, 993, caFile);
        client.readGreeting();
        client.command("LOGIN " + user + " \"" + password + "\"");
        client.command("SELECT \"INBOX\"");
        std::string search;
        client.command("SEARCH ALL", &search);
        std::vector<std::string> numbers;
        const size_t line = search.find("* SEARCH");
        if (line != std::string::npos) {
            size_t i = line + 8;
            const size_t end = search.find('\r', i);
            while (i < end) {
                while (i < end && search[i] == ' ')
                    ++i;
                const size_t j = search.find_first_of(" \r", i);
                if (j > i && j <= end)
                    numbers.push_back(search.substr(i, j - i));
                i = j;
            }
        }
        const size_t first = numbers.size() > 20 ? numbers.size() - 20 : 0;
        for (size_t i = numbers.size(); i-- > first;) {
            r.messageBytes += client.command("FETCH " + numbers[i] + " (RFC822)");
            ++r.count;
        }
        client.command("LOGOUT");
    }
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return r;
}

} // namespace zorva::bench
