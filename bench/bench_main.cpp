// talvo_bench: the library's feed parse side by side with general XML parsers.
//
// For every input, in one run, on the same bytes in memory:
//   talvo    talvo_parse_feed_json end to end: scan, capture, JSON document
//            built, written and freed;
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

#include <expat.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/SAX2.h>
#include <pugixml.hpp>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "talvo.h"

#ifndef TALVO_BENCH_CORPUS_DIR
#define TALVO_BENCH_CORPUS_DIR "tests/corpus"
#endif
#ifndef TALVO_BENCH_FEEDS_DIR
#define TALVO_BENCH_FEEDS_DIR "feeds"
#endif

namespace {

struct Input {
  std::string name;   // short name used in benchmark names
  std::string path;
  std::string url;    // feed URL handed to the library
  std::string bytes;
  int64_t items = 0;  // <item> elements, counted by the expat peer
};

struct Episode {
  std::string title, url, duration, pub_date;
  long long length = 0;
};

bool read_file(const std::string &path, std::string *out) {
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::string s;
  char buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  if (ok) *out = std::move(s);
  return ok;
}

// --- pugixml -----------------------------------------------------------------

size_t parse_pugixml(const std::string &xml, std::vector<Episode> *eps) {
  pugi::xml_document doc;
  pugi::xml_parse_result r = doc.load_buffer(xml.data(), xml.size());
  if (!r) return 0;
  for (pugi::xml_node item : doc.child("rss").child("channel").children("item")) {
    Episode e;
    e.title = item.child("title").text().get();
    pugi::xml_node enc = item.child("enclosure");
    e.url = enc.attribute("url").value();
    e.length = std::strtoll(enc.attribute("length").value(), nullptr, 10);
    e.duration = item.child("itunes:duration").text().get();
    e.pub_date = item.child("pubDate").text().get();
    eps->push_back(std::move(e));
  }
  return eps->size();
}

// --- expat -------------------------------------------------------------------

enum Field { kNone, kTitle, kDuration, kPubDate };

struct SaxState {
  std::vector<Episode> *eps;
  bool in_item = false;
  int depth = 0, item_depth = 0;
  Field field = kNone;
  std::string text;
};

void expat_start(void *ud, const XML_Char *name, const XML_Char **atts) {
  auto *s = static_cast<SaxState *>(ud);
  ++s->depth;
  if (std::strcmp(name, "item") == 0) {
    s->in_item = true;
    s->item_depth = s->depth;
    s->eps->emplace_back();
    return;
  }
  if (!s->in_item || s->depth != s->item_depth + 1) return;
  if (std::strcmp(name, "title") == 0) {
    s->field = kTitle;
  } else if (std::strcmp(name, "itunes:duration") == 0) {
    s->field = kDuration;
  } else if (std::strcmp(name, "pubDate") == 0) {
    s->field = kPubDate;
  } else if (std::strcmp(name, "enclosure") == 0) {
    Episode &e = s->eps->back();
    for (int i = 0; atts[i]; i += 2) {
      if (std::strcmp(atts[i], "url") == 0) e.url = atts[i + 1];
      else if (std::strcmp(atts[i], "length") == 0) e.length = std::strtoll(atts[i + 1], nullptr, 10);
    }
    return;
  }
  s->text.clear();
}

void store_field(SaxState *s) {
  if (s->field == kNone) return;
  Episode &e = s->eps->back();
  std::string *dst = s->field == kTitle ? &e.title : s->field == kDuration ? &e.duration : &e.pub_date;
  *dst = s->text;
  s->field = kNone;
}

void expat_end(void *ud, const XML_Char *name) {
  auto *s = static_cast<SaxState *>(ud);
  if (s->in_item && s->depth == s->item_depth) {
    s->in_item = false;
  } else if (s->in_item && s->depth == s->item_depth + 1) {
    store_field(s);
  }
  (void)name;
  --s->depth;
}

void expat_chars(void *ud, const XML_Char *t, int len) {
  auto *s = static_cast<SaxState *>(ud);
  if (s->field != kNone) s->text.append(t, static_cast<size_t>(len));
}

size_t parse_expat(const std::string &xml, std::vector<Episode> *eps) {
  XML_Parser p = XML_ParserCreate(nullptr);
  if (!p) return 0;
  SaxState s;
  s.eps = eps;
  XML_SetUserData(p, &s);
  XML_SetElementHandler(p, expat_start, expat_end);
  XML_SetCharacterDataHandler(p, expat_chars);
  bool ok = XML_Parse(p, xml.data(), static_cast<int>(xml.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(p);
  return ok ? eps->size() : 0;
}

// --- libxml2 (SAX2) ----------------------------------------------------------

bool xeq(const xmlChar *a, const char *b) {
  return a && std::strcmp(reinterpret_cast<const char *>(a), b) == 0;
}

void lx_start(void *ud, const xmlChar *local, const xmlChar *prefix, const xmlChar *,
              int, const xmlChar **, int nattr, int, const xmlChar **attrs) {
  auto *s = static_cast<SaxState *>(ud);
  ++s->depth;
  if (!prefix && xeq(local, "item")) {
    s->in_item = true;
    s->item_depth = s->depth;
    s->eps->emplace_back();
    return;
  }
  if (!s->in_item || s->depth != s->item_depth + 1) return;
  if (!prefix && xeq(local, "title")) {
    s->field = kTitle;
  } else if (xeq(prefix, "itunes") && xeq(local, "duration")) {
    s->field = kDuration;
  } else if (!prefix && xeq(local, "pubDate")) {
    s->field = kPubDate;
  } else if (!prefix && xeq(local, "enclosure")) {
    // attrs: nattr records of (localname, prefix, URI, value, end).
    Episode &e = s->eps->back();
    for (int i = 0; i < nattr; ++i) {
      const xmlChar **a = attrs + 5 * i;
      const char *v = reinterpret_cast<const char *>(a[3]);
      size_t vlen = static_cast<size_t>(a[4] - a[3]);
      if (xeq(a[0], "url")) {
        e.url.assign(v, vlen);
      } else if (xeq(a[0], "length")) {
        std::string tmp(v, vlen);
        e.length = std::strtoll(tmp.c_str(), nullptr, 10);
      }
    }
    return;
  }
  s->text.clear();
}

void lx_end(void *ud, const xmlChar *, const xmlChar *, const xmlChar *) {
  auto *s = static_cast<SaxState *>(ud);
  if (s->in_item && s->depth == s->item_depth) {
    s->in_item = false;
  } else if (s->in_item && s->depth == s->item_depth + 1) {
    store_field(s);
  }
  --s->depth;
}

void lx_chars(void *ud, const xmlChar *t, int len) {
  auto *s = static_cast<SaxState *>(ud);
  if (s->field != kNone) s->text.append(reinterpret_cast<const char *>(t), static_cast<size_t>(len));
}

size_t parse_libxml2(const std::string &xml, std::vector<Episode> *eps) {
  xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt(xml.data(), static_cast<int>(xml.size()));
  if (!ctxt) return 0;
  xmlSAXHandler *h = ctxt->sax;  // the context's own copy of the handler table
  std::memset(h, 0, sizeof *h);
  h->initialized = XML_SAX2_MAGIC;
  h->startElementNs = lx_start;
  h->endElementNs = lx_end;
  h->characters = lx_chars;
  h->cdataBlock = lx_chars;
  SaxState s;
  s.eps = eps;
  ctxt->userData = &s;
  // Replace entities in attribute values too: without it SAX2 hands "&amp;"
  // in an attribute over as "&#38;".
  xmlCtxtUseOptions(ctxt, XML_PARSE_NOENT | XML_PARSE_NONET);
  xmlParseDocument(ctxt);
  bool ok = ctxt->wellFormed != 0;
  xmlFreeParserCtxt(ctxt);
  return ok ? eps->size() : 0;
}

// --- memchr bound ------------------------------------------------------------

size_t scan_memchr(const std::string &xml) {
  const char *p = xml.data(), *end = p + xml.size();
  size_t n = 0;
  while ((p = static_cast<const char *>(std::memchr(p, '<', static_cast<size_t>(end - p)))) != nullptr) {
    ++n;
    ++p;
  }
  return n;
}

// --- benchmark bodies --------------------------------------------------------

void finish(benchmark::State &st, const Input &in) {
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(in.bytes.size()));
  st.counters["items"] = benchmark::Counter(static_cast<double>(in.items),
                                            benchmark::Counter::kIsIterationInvariantRate);
  st.counters["bytes"] = static_cast<double>(in.bytes.size());
}

void bm_talvo(benchmark::State &st, const Input *in) {
  for (auto _ : st) {
    char *doc = talvo_parse_feed_json(in->bytes.data(), in->bytes.size(), in->url.c_str());
    if (!doc) {
      st.SkipWithError("talvo_parse_feed_json returned null");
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
  size_t na = parse_pugixml(in->bytes, &a), nb = parse_expat(in->bytes, &b), nc = parse_libxml2(in->bytes, &c);
  in->items = static_cast<int64_t>(nb);
  bool same = na == nb && nb == nc;
  for (size_t i = 0; same && i < na; ++i) {
    same = a[i].url == b[i].url && b[i].url == c[i].url && a[i].length == b[i].length &&
           b[i].length == c[i].length && a[i].title == b[i].title && b[i].title == c[i].title &&
           a[i].duration == c[i].duration && a[i].pub_date == c[i].pub_date;
    if (!same)
      std::fprintf(stderr, "item %zu differs: title [%s] [%s] [%s] url [%s] [%s] [%s]\n", i, a[i].title.c_str(),
                   b[i].title.c_str(), c[i].title.c_str(), a[i].url.c_str(), b[i].url.c_str(), c[i].url.c_str());
  }
  char *doc = talvo_parse_feed_json(in->bytes.data(), in->bytes.size(), in->url.c_str());
  long long tracks = -1;
  if (doc) {
    const char *tc = std::strstr(doc, "\"trackCount\":");
    if (tc) tracks = std::strtoll(tc + 13, nullptr, 10);
    talvo_free(doc);
  }
  std::fprintf(stderr, "input %-10s %10zu bytes  items: pugixml %zu expat %zu libxml2 %zu  talvo tracks %lld%s\n",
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
  struct InputDef { const char *name, *path; bool generated; };
  const InputDef defs[] = {
      {"giantbomb", "rss-parser__giantbomb-podcast.rss", false},
      {"typical50", "gen-50.xml", true},
      {"tiny", "gen-1.xml", true},
      {"gen1k", "gen-1000.xml", true},
      {"gen10k", "gen-10000.xml", true},
      {"gen100k", "gen-100000.xml", true},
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
        in.name = std::string(crafted ? "crafted" : "plain") + std::to_string(n / 1000) + "k";
        in.path = feeds + "/" +
                  (listing ? std::string("listing-") + (crafted ? "crafted" : "plain") + "-" + std::to_string(n) + ".html"
                           : std::string(crafted ? "crafted" : "crafted-plain") + "-" + std::to_string(n) + ".xml");
        in.url = "https://feeds.example.org/flood/feed.xml";
        if (!read_file(in.path, &in.bytes)) {
          std::fprintf(stderr, "input %-10s skipped: cannot read %s\n", in.name.c_str(), in.path.c_str());
          continue;
        }
        in.items = count_results(in, listing != 0);
        std::fprintf(stderr, "input %s/%-10s %10zu bytes  %s: %lld%s\n", listing ? "slugs" : "flood", in.name.c_str(),
                     in.bytes.size(), listing ? "slugs" : "tracks", static_cast<long long>(in.items),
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
