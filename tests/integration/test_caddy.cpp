// Integration tests: the directory road against a real distribution server.
//
// Each test lays out a music tree in a fresh temporary directory (a base
// folder "music/" with one user folder of playlist folders, each holding a
// feed.xml), serves it with `caddy file-server --browse` on a free loopback
// port, and then does what the application does:
//
//   1. fetch the user folder's HTML listing over HTTP,
//   2. find the playlist slugs with talvo_discover_slugs_json,
//   3. build each slug's feed URL with talvo_build_user_feed_url,
//   4. fetch that feed from the server and parse it with
//      talvo_parse_feed_json.
//
// Expected values follow from the tree the test writes and from the order in
// which Caddy lists folders: by name, ignoring letter case, folders before
// files, each folder linked as <a href="./NAME/">.
//
// Caddy is looked up on PATH when the test runs. If it is missing or cannot
// be started, the test fails and says why; it never skips. The server is
// stopped by its own process id when the test ends, whatever the outcome,
// and is asked by the kernel to die with the test process should that crash.

#include <gtest/gtest.h>

#include <yyjson.h>

#include "talvo.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char *kUserId = "listener-42";
constexpr const char *kMediaHost = "https://media.cadencia.example";

// ---------------------------------------------------------------------------
// Owned results of the library.
// ---------------------------------------------------------------------------
struct TalvoFree {
    void operator()(char *p) const { talvo_free(p); }
};
using TalvoString = std::unique_ptr<char, TalvoFree>;

struct DocFree {
    void operator()(yyjson_doc *d) const { yyjson_doc_free(d); }
};
using JsonDoc = std::unique_ptr<yyjson_doc, DocFree>;

JsonDoc read_json(const char *text) {
    return JsonDoc(text ? yyjson_read(text, std::strlen(text), 0) : nullptr);
}

// ---------------------------------------------------------------------------
// Files.
// ---------------------------------------------------------------------------
std::string read_file(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

::testing::AssertionResult write_file(const fs::path &p, const std::string &text) {
    std::error_code ec;
    fs::create_directories(p.parent_path(), ec);
    if (ec)
        return ::testing::AssertionFailure()
               << "cannot create " << p.parent_path() << ": " << ec.message();
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) return ::testing::AssertionFailure() << "cannot write " << p;
    return ::testing::AssertionSuccess();
}

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it
// when the object goes away.
class TempDir {
public:
    TempDir() {
        const char *base = std::getenv("TMPDIR");
        std::string templ = std::string(base && *base ? base : "/tmp") + "/talvo-caddy-XXXXXX";
        std::vector<char> buf(templ.begin(), templ.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data()) != nullptr) path_ = buf.data();
        else error_ = std::string("mkdtemp(") + templ + "): " + std::strerror(errno);
    }
    ~TempDir() {
        if (!path_.empty()) {
            std::error_code ec;
            fs::remove_all(path_, ec);
        }
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    bool ok() const { return !path_.empty(); }
    const std::string &error() const { return error_; }
    const fs::path &path() const { return path_; }

private:
    fs::path path_;
    std::string error_;
};

// ---------------------------------------------------------------------------
// A minimal HTTP/1.0 client over a loopback socket.
//
// HTTP/1.0 with "Connection: close" keeps the response simple: no chunked
// transfer coding, and the body ends where the server closes the connection.
// ---------------------------------------------------------------------------
struct HttpResponse {
    bool ok = false;       // a complete response was read
    bool refused = false;  // nothing listens on the port (yet)
    std::string error;     // why ok is false
    int status = 0;
    std::string headers;  // status line and header lines, as received
    std::string body;
};

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

sockaddr_in loopback(uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return sa;
}

std::string lower_ascii(std::string s) {
    for (char &c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Value of a header (name compared without regard to letter case), if any.
std::optional<std::string> header_value(const std::string &headers, const std::string &name) {
    std::istringstream lines(headers);
    std::string line;
    std::getline(lines, line);  // status line
    const std::string want = lower_ascii(name) + ":";
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (lower_ascii(line.substr(0, want.size())) == want) {
            std::string v = line.substr(want.size());
            size_t b = v.find_first_not_of(" \t");
            return b == std::string::npos ? std::string() : v.substr(b);
        }
    }
    return std::nullopt;
}

HttpResponse http_get(uint16_t port, const std::string &path) {
    HttpResponse r;
    Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) {
        r.error = std::string("socket: ") + std::strerror(errno);
        return r;
    }
    timeval tv{};
    tv.tv_sec = 5;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);

    sockaddr_in sa = loopback(port);
    if (::connect(fd.get(), reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
        r.refused = (errno == ECONNREFUSED);
        r.error = "connect to 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
        return r;
    }

    const std::string req = "GET " + path + " HTTP/1.0\r\n"
                          "Host: 127.0.0.1:" + std::to_string(port) + "\r\n"
                          "User-Agent: talvo-integration-test\r\n"
                          "Accept: */*\r\n"
                          "Connection: close\r\n"
                          "\r\n";
    size_t sent = 0;
    while (sent < req.size()) {
        ssize_t n = ::send(fd.get(), req.data() + sent, req.size() - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            r.error = std::string("send: ") + std::strerror(errno);
            return r;
        }
        sent += static_cast<size_t>(n);
    }

    std::string raw;
    char buf[16384];
    for (;;) {
        ssize_t n = ::recv(fd.get(), buf, sizeof buf, 0);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            r.error = std::string("recv: ") + std::strerror(errno) + " after " +
                      std::to_string(raw.size()) + " bytes";
            return r;
        }
        raw.append(buf, static_cast<size_t>(n));
    }

    const size_t head_end = raw.find("\r\n\r\n");
    if (head_end == std::string::npos) {
        r.error = "no end of headers in a response of " + std::to_string(raw.size()) + " bytes";
        return r;
    }
    r.headers = raw.substr(0, head_end);
    r.body = raw.substr(head_end + 4);

    int major = 0, minor = 0;
    if (std::sscanf(r.headers.c_str(), "HTTP/%d.%d %d", &major, &minor, &r.status) != 3) {
        r.error = "bad status line: " + r.headers.substr(0, r.headers.find("\r\n"));
        return r;
    }
    if (auto te = header_value(r.headers, "Transfer-Encoding")) {
        r.error = "unexpected Transfer-Encoding: " + *te;
        return r;
    }
    if (auto cl = header_value(r.headers, "Content-Length")) {
        if (std::to_string(r.body.size()) != *cl) {
            r.error =
                "body of " + std::to_string(r.body.size()) + " bytes, Content-Length says " + *cl;
            return r;
        }
    }
    r.ok = true;
    return r;
}

// A loopback port that nothing listens on right now: bind port 0, read the
// port the kernel chose, release it. Someone else may take it before Caddy
// does; the server start notices that and tries another port.
std::optional<uint16_t> free_loopback_port(std::string *err) {
    Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) {
        *err = std::string("socket: ") + std::strerror(errno);
        return std::nullopt;
    }
    sockaddr_in sa = loopback(0);
    if (::bind(fd.get(), reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
        *err = std::string("bind 127.0.0.1:0: ") + std::strerror(errno);
        return std::nullopt;
    }
    socklen_t len = sizeof sa;
    if (::getsockname(fd.get(), reinterpret_cast<sockaddr *>(&sa), &len) != 0) {
        *err = std::string("getsockname: ") + std::strerror(errno);
        return std::nullopt;
    }
    return ntohs(sa.sin_port);
}

// The first executable file called `name` in a directory of $PATH.
std::optional<std::string> find_on_path(const std::string &name) {
    const char *path = std::getenv("PATH");
    if (!path) return std::nullopt;
    std::string all(path);
    size_t start = 0;
    for (;;) {
        size_t end = all.find(':', start);
        std::string dir =
            all.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (dir.empty()) dir = ".";
        std::string cand = dir + "/" + name;
        struct stat st{};
        if (::stat(cand.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(cand.c_str(), X_OK) == 0)
            return cand;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// The Caddy file server as a child process.
// ---------------------------------------------------------------------------
class CaddyServer {
public:
    CaddyServer() = default;
    CaddyServer(const CaddyServer &) = delete;
    CaddyServer &operator=(const CaddyServer &) = delete;
    ~CaddyServer() { stop(); }

    // Serves `root` on a free loopback port. `work` holds the server's log and
    // its data and config directories, so nothing is written to $HOME.
    // On failure returns false with the reason in error().
    bool start(const fs::path &root, const fs::path &work) {
        std::optional<std::string> caddy = find_on_path("caddy");
        if (!caddy) {
            error_ = "caddy was not found on PATH (" +
                     std::string(std::getenv("PATH") ? std::getenv("PATH") : "unset") +
                     "); install the Debian package \"caddy\"";
            return false;
        }
        caddy_ = *caddy;

        // A probe file with a random token tells our own server apart from any
        // other program that may have taken the port in the meantime.
        std::random_device rd;
        std::ostringstream tok;
        tok << std::hex << rd() << rd() << rd() << rd();
        token_ = tok.str();
        probe_path_ = "/.probe-" + token_;
        if (!write_file(root / (".probe-" + token_), token_)) {
            error_ = "cannot write the probe file into " + root.string();
            return false;
        }

        std::string attempts;
        for (int attempt = 1; attempt <= 5; ++attempt) {
            std::string err;
            std::optional<uint16_t> port = free_loopback_port(&err);
            if (!port) {
                error_ = "no free loopback port: " + err;
                return false;
            }
            log_path_ = work / ("caddy-" + std::to_string(attempt) + ".log");
            Outcome o = launch_and_wait(root, work, *port);
            if (o == Outcome::Ready) {
                port_ = *port;
                return true;
            }
            attempts += "\n  attempt " + std::to_string(attempt) + " on port " +
                        std::to_string(*port) + ": " + error_;
            stop();
            if (o == Outcome::Fatal) break;
        }
        error_ = caddy_ + " did not come up:" + attempts;
        return false;
    }

    // Terminates the server (SIGTERM, then SIGKILL after 5 s) and reaps it.
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        for (;;) {
            int status = 0;
            pid_t w = ::waitpid(pid_, &status, WNOHANG);
            if (w == pid_ || (w < 0 && errno != EINTR)) break;
            if (Clock::now() >= deadline) {
                ::kill(pid_, SIGKILL);
                while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        pid_ = -1;
    }

    uint16_t port() const { return port_; }
    const std::string &error() const { return error_; }
    std::string log() const { return read_file(log_path_); }

private:
    enum class Outcome { Ready, Retry, Fatal };
    static constexpr int kStartSeconds = 20;

    Outcome launch_and_wait(const fs::path &root, const fs::path &work, uint16_t port) {
        // Everything the child needs is prepared before fork(): after it, only
        // async-signal-safe calls are made.
        const std::string listen = "127.0.0.1:" + std::to_string(port);
        const std::string root_s = root.string();
        std::vector<std::string> args = {caddy_, "file-server", "--browse", "--root",
                                         root_s, "--listen",    listen};
        std::vector<char *> argv;
        for (std::string &a : args) argv.push_back(a.data());
        argv.push_back(nullptr);

        std::vector<std::string> env_store;
        for (char **e = environ; e && *e; ++e) {
            if (std::strncmp(*e, "XDG_DATA_HOME=", 14) == 0 ||
                std::strncmp(*e, "XDG_CONFIG_HOME=", 16) == 0)
                continue;
            env_store.emplace_back(*e);
        }
        env_store.push_back("XDG_DATA_HOME=" + (work / "caddy-data").string());
        env_store.push_back("XDG_CONFIG_HOME=" + (work / "caddy-config").string());
        std::vector<char *> envp;
        for (std::string &e : env_store) envp.push_back(e.data());
        envp.push_back(nullptr);

        Fd log_fd(::open(log_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        Fd null_fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        if (log_fd.get() < 0 || null_fd.get() < 0) {
            error_ = "cannot open " + log_path_.string() + " or /dev/null: " + std::strerror(errno);
            return Outcome::Fatal;
        }

        const pid_t parent = ::getpid();
        pid_t pid = ::fork();
        if (pid < 0) {
            error_ = std::string("fork: ") + std::strerror(errno);
            return Outcome::Fatal;
        }
        if (pid == 0) {
            // Child: die with the test process, whatever ends it.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(126);
            ::dup2(null_fd.get(), 0);
            ::dup2(log_fd.get(), 1);
            ::dup2(log_fd.get(), 2);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        pid_ = pid;

        // Poll until the server hands out the probe file, it exits, or the start
        // limit passes. A start that stays silent that long is killed and tried
        // again on a new port: under qemu-user on a loaded two-core machine a
        // start has been seen to give no output at all for more than 10 s.
        const auto deadline = Clock::now() + std::chrono::seconds(kStartSeconds);
        std::string last;
        for (;;) {
            int status = 0;
            pid_t w = ::waitpid(pid_, &status, WNOHANG);
            if (w == pid_) {
                pid_ = -1;
                const std::string log = read_file(log_path_);
                error_ = "caddy exited (" + describe_status(status) + "); its output:\n" + log;
                // Someone took the port between our probe and Caddy's bind.
                return log.find("address already in use") != std::string::npos ? Outcome::Retry
                                                                               : Outcome::Fatal;
            }
            HttpResponse r = http_get(port, probe_path_);
            if (r.ok && r.status == 200 && r.body == token_) return Outcome::Ready;
            if (r.ok) {
                // Something answers, but it is not serving our tree.
                error_ = "the port answers with status " + std::to_string(r.status) +
                         " and not with the probe file";
                return Outcome::Retry;
            }
            last = r.error;
            if (Clock::now() >= deadline) {
                error_ = "no answer within " + std::to_string(kStartSeconds) + " s (last: " + last +
                         "); caddy's output:\n" + read_file(log_path_);
                return Outcome::Retry;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    static std::string describe_status(int status) {
        if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
        if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
        return "status " + std::to_string(status);
    }

    std::string caddy_;
    pid_t pid_ = -1;
    uint16_t port_ = 0;
    std::string token_;
    std::string probe_path_;
    fs::path log_path_;
    std::string error_;
};

// ---------------------------------------------------------------------------
// Feeds written into the tree.
// ---------------------------------------------------------------------------
struct Episode {
    const char *title;     // as written into <title>, already XML-escaped
    const char *file;      // enclosure file name; empty: no enclosure (not a track)
    const char *duration;  // <itunes:duration> text
    long long bytes;       // enclosure length
    const char *pub_date;  // RFC 2822
};

struct Playlist {
    const char *folder;         // folder name under the user folder
    const char *channel_title;  // as written into <title>; nullptr: none
    const char *author;
    std::vector<Episode> episodes;
};

std::string feed_xml(const std::string &user, const Playlist &pl) {
    const std::string folder_url =
        std::string(kMediaHost) + "/music/" + user + "/" + pl.folder + "/";
    std::ostringstream x;
    x << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<rss version=\"2.0\" xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\"" " xmlns:atom=\"http://www.w3.org/2005/Atom\">\n"
      << "  <channel>\n";
    if (pl.channel_title) x << "    <title>" << pl.channel_title << "</title>\n";
    x << "    <link>" << folder_url << "</link>\n"
      << "    <atom:link href=\"" << folder_url
      << "feed.xml\" rel=\"self\"" " type=\"application/rss+xml\"/>\n"
      << "    <description>Playlist of " << user
      << ", kept in sync from the library.</description>\n"
      << "    <language>en-gb</language>\n"
      << "    <itunes:author>" << pl.author << "</itunes:author>\n"
      << "    <itunes:image href=\"" << kMediaHost << "/artwork/" << user << "/" << pl.folder
      << "/cover.jpg\"/>\n";
    int n = 0;
    for (const Episode &e : pl.episodes) {
        ++n;
        x << "    <item>\n"
          << "      <title>" << e.title << "</title>\n"
          << "      <itunes:author>" << pl.author << "</itunes:author>\n"
          << "      <description><![CDATA[<p>Track " << n
          << " of the playlist.</p>]]></description>\n";
        if (*e.file)
            x << "      <enclosure url=\"" << folder_url << "media/" << e.file << "\" length=\""
              << e.bytes << "\" type=\"audio/mpeg\"/>\n";
        x << "      <guid isPermaLink=\"false\">" << user << "-" << pl.folder << "-" << n
          << "</guid>\n"
          << "      <pubDate>" << e.pub_date << "</pubDate>\n"
          << "      <itunes:duration>" << e.duration << "</itunes:duration>\n"
          << "      <itunes:explicit>false</itunes:explicit>\n"
          << "    </item>\n";
    }
    x << "  </channel>\n</rss>\n";
    return x.str();
}

// The playlists of the user folder. The expected values further down are
// worked out by hand from this table.
const std::vector<Playlist> &playlists() {
    static const std::vector<Playlist> kPlaylists = {
        {"Acoustic",
         "Acoustic Evenings",                             "Mira Solberg",
         {
             {"Harbour Lights", "01_Harbour_Lights.mp3", "4:12", 6048123,
              "Mon, 08 Jan 2024 19:00:00 +0000"},
             {"Paper_Boats [Qx3_k9-LmZa]", "02_Paper_Boats.mp3", "3:05", 4440210,
              "Tue, 09 Jan 2024 19:00:00 +0000"},
             {"Northbound", "03_Northbound.mp3", "5:30", 7920000,
              "Wed, 10 Jan 2024 19:00:00 +0000"},
         }                                                                         },
        {"all",
         "Everything I Play",                             "Various Artists",
         {
             {"Morning Run", "morning_run.mp3", "3:05", 4440000, "Sat, 06 Jan 2024 07:15:00 +0100"},
             {"Coffee &amp; Rain", "coffee_and_rain.mp3", "245", 3920000,
              "Sat, 06 Jan 2024 08:00:00 +0100"},
             {"Welcome to the new year (announcement)", "", "0:30", 0,
              "Mon, 01 Jan 2024 00:00:00 +0000"},
             {"Live at the Old Mill", "live_old_mill.mp3", "1:02:10", 89500000,
              "Sun, 07 Jan 2024 21:30:00 +0100"},
             {"Glass Tides", "glass_tides.mp3", "4:00", 5760000, "Mon, 08 Jan 2024 12:00:00 GMT"},
             {"Slow Bloom", "slow_bloom.mp3", "2:58", 4272000, "Tue, 09 Jan 2024 12:00:00 GMT"},
         }                                                                         },
        {"ALL_time",
         "All-Time Favourites",                           "Various Artists",
         {
             {"Long Way Home", "long_way_home.mp3", "5:01", 7224000,
              "Fri, 01 Dec 2023 10:00:00 +0000"},
             {"Seventeen", "seventeen.mp3", "3:33", 5112000, "Sat, 02 Dec 2023 10:00:00 +0000"},
             {"Under Neon", "under_neon.mp3", "6:40", 9600000, "Sun, 03 Dec 2023 10:00:00 +0000"},
             {"Saltwater", "saltwater.mp3", "4:44", 6816000, "Mon, 04 Dec 2023 10:00:00 +0000"},
         }                                                                         },
        {"Chill-Mix",
         "<![CDATA[Chill Mix \xE2\x80\x94 Late Night]]>", "DJ Halvren",
         {
             {"Side A", "chill_side_a.mp3", "12:00", 17280000, "Fri, 12 Jan 2024 23:00:00 +0000"},
             {"Side B", "chill_side_b.mp3", "9:30", 13680000, "Fri, 12 Jan 2024 23:30:00 +0000"},
         }                                                                         },
        // No channel title: the playlist is named after its folder.
        {"deep.focus",
         nullptr,                                         "Focus Lab",
         {
             {"One Hour of Brown Noise", "brown_noise_60.mp3", "1:00:00", 57600000,
              "Thu, 04 Jan 2024 06:00:00 +0000"},
         }                                                                         },
        // A playlist that has no tracks yet.
        {"road_trip-2024", "Road Trip 2024",              "Sam Okafor",          {}},
        {"video",
         "Music Videos",                                  "Various Artists",
         {
             {"Official Video", "official_video.mp3", "3:45", 5400000,
              "Wed, 03 Jan 2024 18:00:00 +0000"},
             {"Behind the Scenes", "behind_scenes.mp3", "8:12", 11808000,
              "Thu, 04 Jan 2024 18:00:00 +0000"},
         }                                                                         },
        {"Videos",
         "Videos &amp; Visualisers",                      "Studio Nine",
         {
             {"Visualiser One", "visualiser_one.mp3", "3:20", 4800000,
              "Mon, 15 Jan 2024 10:30:00 GMT"},
             {"Visualiser Two", "visualiser_two.mp3", "4:10", 6000000,
              "Tue, 16 Jan 2024 10:30:00 GMT"},
             {"Visualiser Three", "visualiser_three.mp3", "2:30", 3600000,
              "Wed, 17 Jan 2024 10:30:00 GMT"},
         }                                                                         },
        {"worship",
         "Sunday Worship",                                "St. Aldhelm's Choir",
         {
             {"O_Holy_Night [4hjgkvuKES8]", "O_Holy_Night_[4hjgkvuKES8].mp3", "4:30", 6480000,
              "Sun, 24 Dec 2023 18:00:00 +0000"},
             {"Amazing Grace", "amazing_grace.mp3", "5:15", 7560000,
              "Sun, 07 Jan 2024 10:00:00 +0000"},
             {"Be Thou My Vision", "be_thou_my_vision.mp3", "3:50", 5520000,
              "Sun, 07 Jan 2024 10:10:00 +0000"},
             {"How Great Thou Art", "how_great_thou_art.mp3", "6:05", 8760000,
              "Sun, 14 Jan 2024 10:00:00 +0000"},
             {"Abide With Me", "abide_with_me.mp3", "4:20", 6240000,
              "Sun, 14 Jan 2024 10:10:00 +0000"},
             {"Jerusalem", "jerusalem.mp3", "7:00", 10080000, "Sun, 21 Jan 2024 10:00:00 +0000"},
         }                                                                         },
    };
    return kPlaylists;
}

// What each discovered playlist must parse to, worked out by hand from the
// table above.
struct ExpectedPlaylist {
    const char *slug;
    const char *name;
    uint64_t track_count;
    double total_duration;  // seconds
};

// Caddy lists the folders by name without regard to letter case:
//   Acoustic, all, ALL_time, Chill-Mix, deep.focus, road_trip-2024, video,
//   Videos, worship
// (followed by the file cover.jpg, whose link has no trailing slash).
// Discovery drops "video" (not "Videos") and moves "all" (not "ALL_time") to
// the front.
const std::vector<ExpectedPlaylist> kExpected = {
    // 185 + 245 + 3730 + 240 + 178; the announcement has no enclosure.
    {"all",            "Everything I Play",                 5, 4578.0},
    // 252 + 185 + 330
    {"Acoustic",       "Acoustic Evenings",                 3, 767.0 },
    // 301 + 213 + 400 + 284
    {"ALL_time",       "All-Time Favourites",               4, 1198.0},
    // 720 + 570; the title came from a CDATA section, em dash as UTF-8
    {"Chill-Mix",      "Chill Mix \xE2\x80\x94 Late Night", 2, 1290.0},
    // no channel title: the folder that holds feed.xml
    {"deep.focus",     "deep.focus",                        1, 3600.0},
    {"road_trip-2024", "Road Trip 2024",                    0, 0.0   },
    // 200 + 250 + 150
    {"Videos",         "Videos & Visualisers",              3, 600.0 },
    // 270 + 315 + 230 + 365 + 260 + 420
    {"worship",        "Sunday Worship",                    6, 1860.0},
};

// ---------------------------------------------------------------------------
// Reading the library's documents.
// ---------------------------------------------------------------------------
::testing::AssertionResult slug_list(const char *json, std::vector<std::string> *out) {
    if (!json) return ::testing::AssertionFailure() << "talvo_discover_slugs_json returned NULL";
    JsonDoc doc = read_json(json);
    yyjson_val *root = doc ? yyjson_doc_get_root(doc.get()) : nullptr;
    if (!yyjson_is_arr(root)) return ::testing::AssertionFailure() << "not a JSON array: " << json;
    size_t idx, max;
    yyjson_val *v;
    yyjson_arr_foreach(root, idx, max, v) {
        if (!yyjson_is_str(v))
            return ::testing::AssertionFailure()
                   << "element " << idx << " is not a string: " << json;
        out->emplace_back(yyjson_get_str(v), yyjson_get_len(v));
    }
    return ::testing::AssertionSuccess();
}

std::string joined(const std::vector<std::string> &v) {
    std::string s;
    for (const std::string &x : v) s += (s.empty() ? "" : ", ") + x;
    return "[" + s + "]";
}

// Every href in a page, for failure messages.
std::string hrefs_of(const std::string &html) {
    std::string out;
    size_t pos = 0;
    while ((pos = html.find("href=\"", pos)) != std::string::npos) {
        size_t end = html.find('"', pos + 6);
        if (end == std::string::npos) break;
        out += "\n  " + html.substr(pos, end + 1 - pos);
        pos = end + 1;
    }
    return out;
}

// ---------------------------------------------------------------------------
// Fixture: a tree, a server on it, and the listing of one user folder.
// ---------------------------------------------------------------------------
class Integration : public ::testing::Test {
protected:
    // After a failure, the output of a server that did start (failures of the
    // start itself carry it already).
    void TearDown() override {
        if (HasFailure() && server_ && server_->port() != 0) {
            const std::string log = server_->log();
            if (!log.empty()) ADD_FAILURE() << "caddy's output:\n" << log;
        }
        server_.reset();
    }

    // Lays out the tree, starts the server. Sets a fatal failure on error.
    void Serve(const std::string &user, const std::vector<Playlist> &pls,
               const std::vector<std::string> &extra_files) {
        ASSERT_TRUE(tmp_.ok()) << tmp_.error();
        root_ = tmp_.path() / "www";
        const fs::path user_dir = root_ / "music" / user;
        for (const Playlist &pl : pls)
            ASSERT_TRUE(write_file(user_dir / pl.folder / "feed.xml", feed_xml(user, pl)));
        for (const std::string &f : extra_files)
            ASSERT_TRUE(write_file(user_dir / f, "not a playlist\n"));

        server_ = std::make_unique<CaddyServer>();
        ASSERT_TRUE(server_->start(root_, tmp_.path())) << server_->error();
        base_url_ = "http://127.0.0.1:" + std::to_string(server_->port()) + "/music";
    }

    // Fetches the listing of the user folder, as the application does.
    void FetchListing(const std::string &user, std::string *html) {
        const std::string path = "/music/" + user + "/";
        HttpResponse r = http_get(server_->port(), path);
        ASSERT_TRUE(r.ok) << "GET " << path << ": " << r.error;
        ASSERT_EQ(r.status, 200) << "GET " << path << "\n" << r.headers;
        std::optional<std::string> ctype = header_value(r.headers, "Content-Type");
        ASSERT_TRUE(ctype && ctype->rfind("text/html", 0) == 0)
            << "GET " << path << " is not an HTML page:\n"
            << r.headers;
        *html = r.body;
    }

    uint16_t port() const { return server_->port(); }
    // Path part of a URL on our server ("http://127.0.0.1:PORT/a/b" -> "/a/b").
    std::string PathOf(const std::string &url) const {
        const std::string origin = "http://127.0.0.1:" + std::to_string(server_->port());
        return url.rfind(origin, 0) == 0 ? url.substr(origin.size()) : std::string();
    }

    TempDir tmp_;
    fs::path root_;
    std::unique_ptr<CaddyServer> server_;
    std::string base_url_;
};

// The whole directory road: listing -> slugs -> feed URLs -> feeds -> documents.
TEST_F(Integration, CaddyDirectoryListing) {
    ASSERT_NO_FATAL_FAILURE(Serve(kUserId, playlists(), {"cover.jpg"}));

    std::string html;
    ASSERT_NO_FATAL_FAILURE(FetchListing(kUserId, &html));
    // The form of Caddy's folder links that discovery depends on.
    ASSERT_NE(html.find("href=\"./Chill-Mix/\""), std::string::npos)
        << "Caddy's listing does not link folders as ./NAME/; its links:" << hrefs_of(html);

    TalvoString slugs_json(talvo_discover_slugs_json(html.data(), html.size()));
    EXPECT_STREQ(talvo_last_error(), "");
    std::vector<std::string> slugs;
    ASSERT_TRUE(slug_list(slugs_json.get(), &slugs));

    std::vector<std::string> want;
    for (const ExpectedPlaylist &e : kExpected) want.emplace_back(e.slug);
    ASSERT_EQ(slugs, want) << "got " << joined(slugs) << "\nexpected " << joined(want)
                           << "\nlinks in the listing:" << hrefs_of(html);

    // The same text handed over NUL-terminated (length 0) gives the same list.
    TalvoString again(talvo_discover_slugs_json(html.c_str(), 0));
    ASSERT_NE(again, nullptr);
    EXPECT_STREQ(again.get(), slugs_json.get());

    for (const ExpectedPlaylist &e : kExpected) {
        SCOPED_TRACE(std::string("slug ") + e.slug);

        TalvoString url(talvo_build_user_feed_url(base_url_.c_str(), kUserId, e.slug));
        ASSERT_NE(url, nullptr) << "last error: " << talvo_last_error();
        EXPECT_STREQ(talvo_last_error(), "");
        const std::string want_url = base_url_ + "/" + kUserId + "/" + e.slug + "/feed.xml";
        EXPECT_EQ(std::string(url.get()), want_url);
        EXPECT_EQ(talvo_validate_feed_url(url.get()), 0);

        // A base with a trailing slash gives the same URL.
        const std::string base_slash = base_url_ + "/";
        TalvoString url2(talvo_build_user_feed_url(base_slash.c_str(), kUserId, e.slug));
        ASSERT_NE(url2, nullptr);
        EXPECT_STREQ(url2.get(), url.get());

        const std::string path = PathOf(url.get());
        ASSERT_FALSE(path.empty()) << "not a URL on the test server: " << url.get();
        HttpResponse r = http_get(port(), path);
        ASSERT_TRUE(r.ok) << "GET " << path << ": " << r.error;
        ASSERT_EQ(r.status, 200) << "GET " << path << "\n" << r.headers;

        TalvoString doc_json(talvo_parse_feed_json(r.body.data(), r.body.size(), url.get()));
        ASSERT_NE(doc_json, nullptr);
        EXPECT_STREQ(talvo_last_error(), "");
        JsonDoc doc = read_json(doc_json.get());
        ASSERT_NE(doc, nullptr) << "not JSON: " << doc_json.get();
        yyjson_val *root = yyjson_doc_get_root(doc.get());
        ASSERT_TRUE(yyjson_is_obj(root)) << doc_json.get();

        yyjson_val *name = yyjson_obj_get(root, "name");
        ASSERT_TRUE(yyjson_is_str(name)) << doc_json.get();
        EXPECT_STREQ(yyjson_get_str(name), e.name);

        yyjson_val *feed_url = yyjson_obj_get(root, "feedURL");
        ASSERT_TRUE(yyjson_is_str(feed_url)) << doc_json.get();
        EXPECT_EQ(std::string(yyjson_get_str(feed_url)), want_url);

        yyjson_val *count = yyjson_obj_get(root, "trackCount");
        ASSERT_TRUE(yyjson_is_uint(count)) << doc_json.get();
        EXPECT_EQ(yyjson_get_uint(count), e.track_count);

        yyjson_val *tracks = yyjson_obj_get(root, "tracks");
        ASSERT_TRUE(yyjson_is_arr(tracks)) << doc_json.get();
        EXPECT_EQ(yyjson_arr_size(tracks), e.track_count);

        yyjson_val *total = yyjson_obj_get(root, "totalDuration");
        ASSERT_TRUE(yyjson_is_real(total)) << doc_json.get();
        EXPECT_EQ(yyjson_get_real(total), e.total_duration);
    }
}

// Folder names that Caddy escapes in its links. A name with bytes outside the
// URL-safe set is percent-encoded (./Caf%C3%A9/, ./x%27y/) and a '%' may not
// stand in a path segment, so such a folder is left out; an '&' is written as
// the entity &amp; (./R&amp;B/), which discovery takes as written, since it
// reads link bytes and decodes nothing.
TEST_F(Integration, CaddyEscapedFolderNames) {
    const std::vector<Playlist> pls = {
        {"Caf\xC3\xA9",
         "Caf\xC3\xA9 Sessions", "Ana Lima",
         {{"Espresso", "espresso.mp3", "2:10", 3120000, "Mon, 05 Feb 2024 09:00:00 +0000"}}},
        {"Lo-Fi",
         "Lo-Fi Beats",          "Tape Loop",
         {{"Dust", "dust.mp3", "2:45", 3960000, "Tue, 06 Feb 2024 09:00:00 +0000"},
          {"Hiss", "hiss.mp3", "3:15", 4680000, "Wed, 07 Feb 2024 09:00:00 +0000"}}        },
        {"R&B",
         "R&amp;B Classics",     "Soul Train",
         {{"Velvet", "velvet.mp3", "4:05", 5880000, "Thu, 08 Feb 2024 09:00:00 +0000"}}    },
        {"x'y",
         "Quoted",               "Nobody",
         {{"Quote", "quote.mp3", "1:00", 1440000, "Fri, 09 Feb 2024 09:00:00 +0000"}}      },
    };
    ASSERT_NO_FATAL_FAILURE(Serve(kUserId, pls, {}));

    std::string html;
    ASSERT_NO_FATAL_FAILURE(FetchListing(kUserId, &html));
    // What the expectation below rests on: Caddy's escaping of these names.
    ASSERT_NE(html.find("href=\"./Caf%C3%A9/\""), std::string::npos) << hrefs_of(html);
    ASSERT_NE(html.find("href=\"./R&amp;B/\""), std::string::npos) << hrefs_of(html);
    ASSERT_NE(html.find("href=\"./x%27y/\""), std::string::npos) << hrefs_of(html);

    TalvoString slugs_json(talvo_discover_slugs_json(html.data(), html.size()));
    std::vector<std::string> slugs;
    ASSERT_TRUE(slug_list(slugs_json.get(), &slugs));
    const std::vector<std::string> want = {"Lo-Fi", "R&amp;B"};
    EXPECT_EQ(slugs, want) << "got " << joined(slugs)
                           << "\nlinks in the listing:" << hrefs_of(html);

    // The folder whose name needs no escaping reads back end to end.
    TalvoString url(talvo_build_user_feed_url(base_url_.c_str(), kUserId, "Lo-Fi"));
    ASSERT_NE(url, nullptr) << talvo_last_error();
    HttpResponse r = http_get(port(), PathOf(url.get()));
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.status, 200) << r.headers;
    TalvoString doc_json(talvo_parse_feed_json(r.body.data(), r.body.size(), url.get()));
    JsonDoc doc = read_json(doc_json.get());
    ASSERT_NE(doc, nullptr);
    yyjson_val *root = yyjson_doc_get_root(doc.get());
    EXPECT_STREQ(yyjson_get_str(yyjson_obj_get(root, "name")), "Lo-Fi Beats");
    EXPECT_EQ(yyjson_get_uint(yyjson_obj_get(root, "trackCount")), 2u);
}

}  // namespace
