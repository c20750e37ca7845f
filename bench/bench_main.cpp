// talvo_bench: the library's feed parse side by side with general XML parsers.
//
// For every input, in one run, on the same bytes in memory:
//   talvo    talvo_parse_feed_json end to end: scan, capture, JSON document
//            built, written and freed;
//   talvo-ex0, talvo-ext, talvo-texts, talvo-all
//            talvo_parse_feed_json_ex with flags 0, TALVO_FEED_EXTENDED,
//            TALVO_FEED_TEXTS and both (the library alone: the peers extract
//            none of these members);
//   pugixml  DOM parse, then a walk over channel/item picking the fields;
//   expat    SAX parse collecting the same fields;
//   libxml2  SAX2 parse collecting the same fields;
//   memchr   a memchr scan counting '<', the bound for any parser that has to
//            look at every tag.
// The peers extract, per item: the title, the enclosure url and length (the
// length read as an integer), itunes:duration and pubDate, copying each into a
// std::string. They neither parse durations and dates nor write a document,
// which the library does; the ratios are therefore conservative.
//
// Inputs: the large real feed of the corpus and generated feeds (see
// bench/gen_feed.py). Missing generated files are skipped with a note, so a
// build that only made the small feeds still runs.
//
// Hash floods (bench/hashflood.py), the library alone: "flood/crafted<N>" parses
// a feed of N items whose distinct stream URLs share one value of an unkeyed
// hash, "flood/plain<N>" one of the same shape and size whose URLs do not
// collide; "slugs/crafted<N>" and "slugs/plain<N>" do the same for slug
// discovery on a listing of N folders. The duplicate sets must keep crafted
// within a small factor of plain.
//
// Names are "<parser>/<input>"; bench/report.py reads the JSON output.

#include <benchmark/benchmark.h>

#include "peers.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <sys/resource.h>

#include "talvo.h"

#ifndef TALVO_BENCH_CORPUS_DIR
#define TALVO_BENCH_CORPUS_DIR "tests/corpus"
#endif
#ifndef TALVO_BENCH_FEEDS_DIR
#define TALVO_BENCH_FEEDS_DIR "feeds"
#endif

namespace {

using namespace peers;

struct Input {
    std::string name;  // short name used in benchmark names
    std::string path;
    std::string url;  // feed URL handed to the library
    std::string bytes;
    int64_t items = 0;  // <item> elements, counted by the expat peer
};

// --- benchmark bodies --------------------------------------------------------

void finish(benchmark::State &st, const Input &in) {
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) *
                         static_cast<int64_t>(in.bytes.size()));
    st.counters["items"] = benchmark::Counter(static_cast<double>(in.items),
                                              benchmark::Counter::kIsIterationInvariantRate);
    st.counters["bytes"] = static_cast<double>(in.bytes.size());
}

// Minor page faults of this process so far: the kernel's fresh pages.
double minor_faults() {
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_minflt);
}

// The library in a plain caller loop; "faults" is the minor page faults per
// parse, the pages that the allocator took fresh from the kernel.
void bm_talvo(benchmark::State &st, const Input *in) {
    double faults = minor_faults();
    for (auto _ : st) {
        char *doc = talvo_parse_feed_json(in->bytes.data(), in->bytes.size(), in->url.c_str());
        if (!doc) {
            st.SkipWithError("talvo_parse_feed_json returned null");
            break;
        }
        benchmark::DoNotOptimize(doc);
        talvo_free(doc);
    }
    faults = minor_faults() - faults;
    finish(st, *in);
    st.counters["faults"] = benchmark::Counter(faults, benchmark::Counter::kAvgIterations);
}

template <unsigned Flags>
void bm_talvo_ex(benchmark::State &st, const Input *in) {
    for (auto _ : st) {
        char *doc =
            talvo_parse_feed_json_ex(in->bytes.data(), in->bytes.size(), in->url.c_str(), Flags);
        if (!doc) {
            st.SkipWithError("talvo_parse_feed_json_ex returned null");
            break;
        }
        benchmark::DoNotOptimize(doc);
        talvo_free(doc);
    }
    finish(st, *in);
}

template <size_t (*Parse)(const std::string &, std::vector<Episode> *)>
void bm_peer(benchmark::State &st, const Input *in) {
    for (auto _ : st) {
        std::vector<Episode> eps;
        size_t n = Parse(in->bytes, &eps);
        if (n == 0 && in->items != 0) {
            st.SkipWithError("parse failed");
            break;
        }
        benchmark::DoNotOptimize(eps.data());
        benchmark::ClobberMemory();
    }
    finish(st, *in);
}

void bm_slugs(benchmark::State &st, const Input *in) {
    for (auto _ : st) {
        char *arr = talvo_discover_slugs_json(in->bytes.data(), in->bytes.size());
        if (!arr) {
            st.SkipWithError("talvo_discover_slugs_json returned null");
            break;
        }
        benchmark::DoNotOptimize(arr);
        talvo_free(arr);
    }
    finish(st, *in);
}

// Tracks of a feed, or slugs of a listing, as the library finds them: the
// item count of a flood input (every item is distinct there).
int64_t count_results(const Input &in, bool listing) {
    if (listing) {
        char *arr = talvo_discover_slugs_json(in.bytes.data(), in.bytes.size());
        if (!arr) return -1;
        int64_t n = 0;
        for (const char *p = arr; (p = std::strstr(p, "\",\"")) != nullptr; p += 3) n++;
        n += std::strcmp(arr, "[]") != 0;
        talvo_free(arr);
        return n;
    }
    char *doc = talvo_parse_feed_json(in.bytes.data(), in.bytes.size(), in.url.c_str());
    if (!doc) return -1;
    const char *tc = std::strstr(doc, "\"trackCount\":");
    int64_t n = tc ? std::strtoll(tc + 13, nullptr, 10) : -1;
    talvo_free(doc);
    return n;
}

void bm_memchr(benchmark::State &st, const Input *in) {
    for (auto _ : st) benchmark::DoNotOptimize(scan_memchr(in->bytes));
    finish(st, *in);
}

std::string env_or(const char *name, const char *fallback) {
    const char *v = std::getenv(name);
    return v && *v ? v : fallback;
}

// One parse by each peer before timing: they must agree on what they saw, or
// the comparison would not be of the same work.
bool cross_check(Input *in) {
    std::vector<Episode> a, b, c;
    size_t na = parse_pugixml(in->bytes, &a), nb = parse_expat(in->bytes, &b),
           nc = parse_libxml2(in->bytes, &c);
    in->items = static_cast<int64_t>(nb);
    bool same = na == nb && nb == nc;
    for (size_t i = 0; same && i < na; ++i) {
        same = a[i].url == b[i].url && b[i].url == c[i].url && a[i].length == b[i].length &&
               b[i].length == c[i].length && a[i].title == b[i].title && b[i].title == c[i].title &&
               a[i].duration == c[i].duration && a[i].pub_date == c[i].pub_date;
        if (!same)
            std::fprintf(stderr, "item %zu differs: title [%s] [%s] [%s] url [%s] [%s] [%s]\n", i,
                         a[i].title.c_str(), b[i].title.c_str(), c[i].title.c_str(),
                         a[i].url.c_str(), b[i].url.c_str(), c[i].url.c_str());
    }
    char *doc = talvo_parse_feed_json(in->bytes.data(), in->bytes.size(), in->url.c_str());
    long long tracks = -1;
    if (doc) {
        const char *tc = std::strstr(doc, "\"trackCount\":");
        if (tc) tracks = std::strtoll(tc + 13, nullptr, 10);
        talvo_free(doc);
    }
    std::fprintf(
        stderr,
        "input %-10s %10zu bytes  items: pugixml %zu expat %zu libxml2 %zu  talvo tracks %lld%s\n",
        in->name.c_str(), in->bytes.size(), na, nb, nc, tracks, same ? "" : "  PEERS DISAGREE");
    return same && doc != nullptr;
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    xmlInitParser();

    const std::string corpus = env_or("TALVO_BENCH_CORPUS_DIR", TALVO_BENCH_CORPUS_DIR);
    const std::string feeds = env_or("TALVO_BENCH_FEEDS_DIR", TALVO_BENCH_FEEDS_DIR);
    struct InputDef {
        const char *name, *path;
        bool generated;
    };
    const InputDef defs[] = {
        {"giantbomb", "rss-parser__giantbomb-podcast.rss", false},
        {"typical50", "gen-50.xml",                        true },
        {"tiny",      "gen-1.xml",                         true },
        {"gen1k",     "gen-1000.xml",                      true },
        {"gen10k",    "gen-10000.xml",                     true },
        {"gen100k",   "gen-100000.xml",                    true },
    };

    static std::vector<Input> inputs;  // referenced by the registered benchmarks
    inputs.reserve(sizeof defs / sizeof defs[0]);
    bool all_ok = true;
    for (const InputDef &sp : defs) {
        Input in;
        in.name = sp.name;
        in.path = (sp.generated ? feeds : corpus) + "/" + sp.path;
        in.url = std::string("https://feeds.example.org/") + sp.path + "/feed.xml";
        if (!read_file(in.path, &in.bytes)) {
            std::fprintf(stderr, "input %-10s skipped: cannot read %s\n", sp.name, in.path.c_str());
            if (!sp.generated) all_ok = false;
            continue;
        }
        if (!cross_check(&in)) all_ok = false;
        inputs.push_back(std::move(in));
    }
    if (!all_ok) {
        std::fprintf(stderr, "talvo_bench: inputs missing or peers disagree; not timing\n");
        return 1;
    }

    // Hash floods: talvo only; every item must come out, nothing is a duplicate.
    static std::vector<std::pair<Input, bool>> floods;  // input, is a listing
    for (int n : {10000, 40000, 100000}) {
        for (int listing = 0; listing < 2; listing++) {
            for (int crafted = 1; crafted >= 0; crafted--) {
                Input in;
                in.name =
                    std::string(crafted ? "crafted" : "plain") + std::to_string(n / 1000) + "k";
                in.path = feeds + "/" +
                          (listing ? std::string("listing-") + (crafted ? "crafted" : "plain") +
                                         "-" + std::to_string(n) + ".html"
                                   : std::string(crafted ? "crafted" : "crafted-plain") + "-" +
                                         std::to_string(n) + ".xml");
                in.url = "https://feeds.example.org/flood/feed.xml";
                if (!read_file(in.path, &in.bytes)) {
                    std::fprintf(stderr, "input %-10s skipped: cannot read %s\n", in.name.c_str(),
                                 in.path.c_str());
                    continue;
                }
                in.items = count_results(in, listing != 0);
                std::fprintf(stderr, "input %s/%-10s %10zu bytes  %s: %lld%s\n",
                             listing ? "slugs" : "flood", in.name.c_str(), in.bytes.size(),
                             listing ? "slugs" : "tracks", static_cast<long long>(in.items),
                             in.items == n ? "" : "  EXPECTED ALL");
                if (in.items != n) all_ok = false;
                floods.emplace_back(std::move(in), listing != 0);
            }
        }
    }
    if (!all_ok) {
        std::fprintf(stderr, "talvo_bench: a flood input lost items; not timing\n");
        return 1;
    }

    for (const Input &in : inputs) {
        const Input *p = &in;
        benchmark::RegisterBenchmark(("talvo/" + in.name).c_str(), bm_talvo, p);
        benchmark::RegisterBenchmark(("talvo-ex0/" + in.name).c_str(), bm_talvo_ex<0>, p);
        benchmark::RegisterBenchmark(("talvo-ext/" + in.name).c_str(),
                                     bm_talvo_ex<TALVO_FEED_EXTENDED>, p);
        benchmark::RegisterBenchmark(("talvo-texts/" + in.name).c_str(),
                                     bm_talvo_ex<TALVO_FEED_TEXTS>, p);
        benchmark::RegisterBenchmark(("talvo-all/" + in.name).c_str(),
                                     bm_talvo_ex < TALVO_FEED_EXTENDED | TALVO_FEED_TEXTS >, p);
        benchmark::RegisterBenchmark(("pugixml/" + in.name).c_str(), bm_peer<parse_pugixml>, p);
        benchmark::RegisterBenchmark(("expat/" + in.name).c_str(), bm_peer<parse_expat>, p);
        benchmark::RegisterBenchmark(("libxml2/" + in.name).c_str(), bm_peer<parse_libxml2>, p);
        benchmark::RegisterBenchmark(("memchr/" + in.name).c_str(), bm_memchr, p);
    }
    for (const auto &f : floods)
        benchmark::RegisterBenchmark(((f.second ? "slugs/" : "flood/") + f.first.name).c_str(),
                                     f.second ? bm_slugs : bm_talvo, &f.first);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    xmlCleanupParser();
    return 0;
}
