// Golden documents: the feed document of every corpus feed and of the
// generated 1,000-item feed must stay byte for byte what the first complete
// version of the library produced, before any optimisation of the feed road.
//
// tests/golden/documents.sha256 holds "<sha256>  <file name>" per feed, the
// feed URL being "https://feeds.example.org/<file name>/feed.xml";
// tests/golden/docs/<file name>.json holds the whole document where it is
// small, so that a change shows as a readable difference. The records were
// made from that first version; a deliberate change of output is re-recorded
// with tests/golden/record.py, never by editing the files.
//
// The generated feed is made at test time by bench/gen_feed.py (python3 from
// PATH, or TALVO_PYTHON), which is deterministic; only its document's hash is
// stored, with the hash of the feed itself in tests/golden/inputs.sha256.
//
// talvo_parse_feed_json_ex with flags 0 must give the same documents; with
// each other set of flags N of kFlagSets its documents are those recorded in
// tests/golden/flags-N/ (same layout, recorded by the same command).

#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "talvo.h"

namespace {

// SHA-256 (FIPS 180-4), streaming.
class Sha256 {
public:
    Sha256() { reset(); }

    void update(const void *data, size_t len) {
        const unsigned char *p = static_cast<const unsigned char *>(data);
        total_ += len;
        while (len > 0) {
            size_t take = 64 - fill_;
            if (take > len) take = len;
            std::memcpy(block_ + fill_, p, take);
            fill_ += take;
            p += take;
            len -= take;
            if (fill_ == 64) {
                compress(block_);
                fill_ = 0;
            }
        }
    }

    std::string hex() {
        uint64_t bits = total_ * 8;
        unsigned char pad = 0x80;
        update(&pad, 1);
        unsigned char zero = 0;
        while (fill_ != 56) update(&zero, 1);
        unsigned char len_be[8];
        for (int i = 0; i < 8; ++i) len_be[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
        update(len_be, 8);
        static const char kHex[] = "0123456789abcdef";
        std::string out;
        for (uint32_t w : h_)
            for (int s = 28; s >= 0; s -= 4) out += kHex[(w >> s) & 0xF];
        reset();
        return out;
    }

private:
    static uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

    void reset() {
        static const uint32_t kInit[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                          0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
        std::memcpy(h_, kInit, sizeof h_);
        fill_ = 0;
        total_ = 0;
    }

    void compress(const unsigned char *b) {
        static const uint32_t k[64] = {
            0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
            0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
            0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
            0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
            0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
            0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
            0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
            0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
            0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
            0xc67178f2};
        uint32_t w[64];
        for (int i = 0; i < 16; ++i)
            w[i] = (uint32_t(b[4 * i]) << 24) | (uint32_t(b[4 * i + 1]) << 16) |
                   (uint32_t(b[4 * i + 2]) << 8) | uint32_t(b[4 * i + 3]);
        for (int i = 16; i < 64; ++i) {
            uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = h_[0], bb = h_[1], c = h_[2], d = h_[3], e = h_[4], f = h_[5], g = h_[6],
                 h = h_[7];
        for (int i = 0; i < 64; ++i) {
            uint32_t t1 =
                h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
            uint32_t t2 =
                (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & bb) ^ (a & c) ^ (bb & c));
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = bb;
            bb = a;
            a = t1 + t2;
        }
        h_[0] += a;
        h_[1] += bb;
        h_[2] += c;
        h_[3] += d;
        h_[4] += e;
        h_[5] += f;
        h_[6] += g;
        h_[7] += h;
    }

    uint32_t h_[8];
    unsigned char block_[64];
    size_t fill_;
    uint64_t total_;
};

std::string sha256_hex(const std::string &s) {
    Sha256 h;
    h.update(s.data(), s.size());
    return h.hex();
}

std::string corpus_dir() {
    const char *env = std::getenv("TALVO_CORPUS_DIR");
    return env && *env ? env : TALVO_CORPUS_DIR;
}

std::string golden_dir() { return corpus_dir() + "/../golden"; }

bool read_file(const std::string &path, std::string *out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::ostringstream ss;
    ss << f.rdbuf();
    *out = ss.str();
    return true;
}

// file name -> recorded SHA-256, from documents.sha256 of `dir`.
std::map<std::string, std::string> recorded_hashes(const std::string &dir = golden_dir()) {
    std::map<std::string, std::string> m;
    std::ifstream f(dir + "/documents.sha256");
    std::string line;
    while (std::getline(f, line)) {
        if (line.size() > 66 && line.compare(64, 2, "  ") == 0)
            m[line.substr(66)] = line.substr(0, 64);
    }
    return m;
}

std::vector<std::string> corpus_feeds() {
    std::vector<std::string> names;
    DIR *d = opendir(corpus_dir().c_str());
    if (!d) return names;
    while (dirent *e = readdir(d)) {
        std::string n = e->d_name;
        auto ends_with = [&](const char *suffix) {
            size_t k = std::strlen(suffix);
            return n.size() > k && n.compare(n.size() - k, k, suffix) == 0;
        };
        if (ends_with(".xml") || ends_with(".rss")) names.push_back(n);
    }
    closedir(d);
    return names;
}

std::string feed_url_for(const std::string &name) {
    return "https://feeds.example.org/" + name + "/feed.xml";
}

// The document for a feed, or "<null>" when the library returned none; with
// flags >= 0 from talvo_parse_feed_json_ex.
std::string document_of(const std::string &xml, size_t len_arg, const std::string &url,
                        int flags = -1) {
    char *doc = flags < 0 ? talvo_parse_feed_json(xml.c_str(), len_arg, url.c_str())
                          : talvo_parse_feed_json_ex(xml.c_str(), len_arg, url.c_str(),
                                                     static_cast<unsigned>(flags));
    if (!doc) return "<null>";
    std::string s(doc);
    talvo_free(doc);
    return s;
}

const char *const kGeneratedName = "gen-1000.xml";

// The flag sets recorded in tests/golden/flags-N/, as in FLAG_SETS of
// tests/golden/record.py: EXTENDED (1), TEXTS (2), both, and MUSIC (4) alone,
// with EXTENDED, with EXTENDED and TEXTS, with REPORT (8), and with EXTENDED
// and REPORT.
const unsigned kFlagSets[] = {1, 2, 3, 4, 5, 7, 12, 13};

TEST(GoldenSha256, FipsVectors) {
    // FIPS 180-2, appendix B: one block, two blocks, and a million 'a' fed in
    // uneven pieces so that block boundaries fall inside updates.
    EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256_hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    Sha256 h;
    std::string chunk(997, 'a');
    size_t left = 1000000;
    while (left > 0) {
        size_t n = left < chunk.size() ? left : chunk.size();
        h.update(chunk.data(), n);
        left -= n;
    }
    EXPECT_EQ(h.hex(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(GoldenDocuments, EveryCorpusFeedHasARecord) {
    std::map<std::string, std::string> rec = recorded_hashes();
    ASSERT_FALSE(rec.empty()) << "no records in " << golden_dir() << "/documents.sha256";
    std::vector<std::string> feeds = corpus_feeds();
    ASSERT_FALSE(feeds.empty()) << "no feeds in " << corpus_dir();
    std::set<std::string> in_corpus(feeds.begin(), feeds.end());
    for (const std::string &n : feeds)
        EXPECT_TRUE(rec.count(n)) << n << " has no recorded document";
    for (const auto &kv : rec)
        if (kv.first != kGeneratedName)
            EXPECT_TRUE(in_corpus.count(kv.first)) << kv.first << " is not in the corpus";
    EXPECT_TRUE(rec.count(kGeneratedName));
}

TEST(GoldenDocuments, CorpusDocumentsAreUnchanged) {
    std::map<std::string, std::string> rec = recorded_hashes();
    ASSERT_FALSE(rec.empty());
    int checked = 0;
    for (const auto &kv : rec) {
        if (kv.first == kGeneratedName) continue;
        SCOPED_TRACE(kv.first);
        std::string xml;
        ASSERT_TRUE(read_file(corpus_dir() + "/" + kv.first, &xml));
        const std::string url = feed_url_for(kv.first);
        std::string doc = document_of(xml, xml.size(), url);
        std::string whole;
        if (read_file(golden_dir() + "/docs/" + kv.first + ".json", &whole)) EXPECT_EQ(doc, whole);
        EXPECT_EQ(sha256_hex(doc), kv.second);
        EXPECT_EQ(document_of(xml, xml.size(), url, 0), doc) << "flags 0";
        // A length of 0 reads up to the terminating NUL: the same bytes here, as
        // no corpus feed holds a NUL byte.
        if (xml.find('\0') == std::string::npos) EXPECT_EQ(document_of(xml, 0, url), doc);
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

// The generated 1,000-item feed, checked against its recorded hash.
std::string generated_feed() {
    const char *py = std::getenv("TALVO_PYTHON");
    std::string cmd = std::string(py && *py ? py : "python3") + " '" + corpus_dir() +
                      "/../../bench/gen_feed.py' --items 1000";
    FILE *p = popen(cmd.c_str(), "r");
    EXPECT_NE(p, nullptr) << cmd;
    if (!p) return std::string();
    std::string xml;
    char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) xml.append(buf, n);
    int status = pclose(p);
    EXPECT_EQ(status, 0) << "generator failed: " << cmd;
    // The generated feed itself is pinned too, so that a changed generator is
    // told apart from a changed library.
    std::string inputs;
    EXPECT_TRUE(read_file(golden_dir() + "/inputs.sha256", &inputs));
    EXPECT_EQ(inputs.substr(0, 64), sha256_hex(xml))
        << "bench/gen_feed.py no longer writes the recorded feed";
    return status == 0 && inputs.substr(0, 64) == sha256_hex(xml) ? xml : std::string();
}

TEST(GoldenDocuments, GeneratedThousandItemFeedIsUnchanged) {
    std::map<std::string, std::string> rec = recorded_hashes();
    ASSERT_TRUE(rec.count(kGeneratedName));
    std::string xml = generated_feed();
    ASSERT_FALSE(xml.empty());
    std::string doc = document_of(xml, xml.size(), feed_url_for(kGeneratedName));
    ASSERT_NE(doc, "<null>");
    EXPECT_EQ(sha256_hex(doc), rec[kGeneratedName]);
    EXPECT_EQ(document_of(xml, xml.size(), feed_url_for(kGeneratedName), 0), doc) << "flags 0";
}

TEST(GoldenDocuments, ExtendedDocumentsAreUnchangedForEachFlag) {
    const std::vector<std::string> feeds = corpus_feeds();
    ASSERT_FALSE(feeds.empty());
    const std::string generated = generated_feed();
    ASSERT_FALSE(generated.empty());
    for (unsigned flags : kFlagSets) {
        const std::string dir = golden_dir() + "/flags-" + std::to_string(flags);
        std::map<std::string, std::string> rec = recorded_hashes(dir);
        ASSERT_EQ(rec.size(), feeds.size() + 1) << dir << ": a record for each feed";
        for (const auto &kv : rec) {
            SCOPED_TRACE(dir + " " + kv.first);
            std::string xml = generated;
            if (kv.first != kGeneratedName)
                ASSERT_TRUE(read_file(corpus_dir() + "/" + kv.first, &xml));
            std::string doc =
                document_of(xml, xml.size(), feed_url_for(kv.first), static_cast<int>(flags));
            ASSERT_NE(doc, "<null>");
            std::string whole;
            if (read_file(dir + "/docs/" + kv.first + ".json", &whole)) EXPECT_EQ(doc, whole);
            EXPECT_EQ(sha256_hex(doc), kv.second);
        }
    }
}

}  // namespace
