// peers.h: the general XML parsers the library is measured against, each
// extracting the fields the feed document needs (item title, enclosure url
// and length, itunes:duration, pubDate), and the memchr bound. Shared by
// talvo_bench (wall clock) and instr_count (instructions under callgrind),
// so that both measure exactly the same peer work.
#ifndef TALVO_BENCH_PEERS_H
#define TALVO_BENCH_PEERS_H

#include <expat.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/SAX2.h>
#include <pugixml.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace peers {

// One item as a peer reports it. The strings keep the feed's own spelling, so a duration or date
// is never interpreted. A missing element or attribute leaves its string empty and length at 0.
struct Episode {
    std::string title, url, duration, pub_date;
    long long length = 0;
};

// Reads the whole file in 64 KiB chunks into a local string, so *out is untouched when opening or
// reading fails. An empty file counts as success.
bool read_file(const std::string &path, std::string *out) {
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::string s;
    char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    // fread returns 0 both at the end of the file and on an error; only ferror tells them apart,
    // and it has to be asked before fclose.
    bool ok = !std::ferror(f);
    std::fclose(f);
    if (ok) *out = std::move(s);
    return ok;
}

// --- pugixml -----------------------------------------------------------------

size_t parse_pugixml(const std::string &xml, std::vector<Episode> *eps) {
    pugi::xml_document doc;
    // load_buffer parses a private copy, so the caller's bytes stay unchanged for the next
    // iteration or peer.
    pugi::xml_parse_result r = doc.load_buffer(xml.data(), xml.size());
    if (!r) return 0;
    for (pugi::xml_node item : doc.child("rss").child("channel").children("item")) {
        Episode e;
        // A missing child gives a null node, whose text and attribute values read as "", so no
        // lookup here needs a check and an absent length becomes 0.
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

// Parse state shared by the expat and libxml2 callbacks. Depth counts open elements, with the root
// at 1; item_depth is meaningful only while in_item is set. A field other than kNone means
// character data is being collected into text.
struct SaxState {
    std::vector<Episode> *eps;
    bool in_item = false;
    int depth = 0, item_depth = 0;
    Field field = kNone;
    std::string text;
};

// Opens an Episode at each item and picks the field for its direct children. In
// rss/channel/item/title the depths are 1, 2, 3 and 4, so item_depth is 3 and title matches at 4.
void expat_start(void *ud, const XML_Char *name, const XML_Char **atts) {
    auto *s = static_cast<SaxState *>(ud);
    ++s->depth;
    if (std::strcmp(name, "item") == 0) {
        s->in_item = true;
        s->item_depth = s->depth;
        s->eps->emplace_back();
        return;
    }
    // Skips the channel's own title and anything nested deeper in an item, such as a title inside
    // another child element.
    if (!s->in_item || s->depth != s->item_depth + 1) return;
    if (std::strcmp(name, "title") == 0) {
        s->field = kTitle;
    } else if (std::strcmp(name, "itunes:duration") == 0) {
        s->field = kDuration;
    } else if (std::strcmp(name, "pubDate") == 0) {
        s->field = kPubDate;
    } else if (std::strcmp(name, "enclosure") == 0) {
        Episode &e = s->eps->back();
        // expat passes names and values alternately and ends the array with a null name.
        for (int i = 0; atts[i]; i += 2) {
            if (std::strcmp(atts[i], "url") == 0) e.url = atts[i + 1];
            else if (std::strcmp(atts[i], "length") == 0)
                e.length = std::strtoll(atts[i + 1], nullptr, 10);
        }
        return;
    }
    // Text left over from the previous field must go before this element's characters arrive.
    s->text.clear();
}

// Copies the collected text into the newest Episode and stops collecting. Children that set no
// field, such as enclosure, return at once. A repeated element overwrites the earlier value.
void store_field(SaxState *s) {
    if (s->field == kNone) return;
    Episode &e = s->eps->back();
    std::string *dst = s->field == kTitle      ? &e.title
                       : s->field == kDuration ? &e.duration
                                               : &e.pub_date;
    *dst = s->text;
    s->field = kNone;
}

// The depth is compared before it is decremented, so an end tag sees the same depth as its start
// tag did.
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

// One text run may arrive in several calls, for instance around an entity, so pieces are appended
// and stored only at the end tag.
void expat_chars(void *ud, const XML_Char *t, int len) {
    auto *s = static_cast<SaxState *>(ud);
    if (s->field != kNone) s->text.append(t, static_cast<size_t>(len));
}

size_t parse_expat(const std::string &xml, std::vector<Episode> *eps) {
    // Created without namespace processing, so names arrive as written, prefix included, and
    // "itunes:duration" can be compared directly.
    XML_Parser p = XML_ParserCreate(nullptr);
    if (!p) return 0;
    SaxState s;
    s.eps = eps;
    XML_SetUserData(p, &s);
    XML_SetElementHandler(p, expat_start, expat_end);
    XML_SetCharacterDataHandler(p, expat_chars);
    // The final 1 marks this buffer as the whole document, which makes an element left open an
    // error.
    bool ok = XML_Parse(p, xml.data(), static_cast<int>(xml.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(p);
    // A failed parse returns 0 even though eps may already hold the items seen before the error.
    return ok ? eps->size() : 0;
}

// --- libxml2 (SAX2) ----------------------------------------------------------

bool xeq(const xmlChar *a, const char *b) {
    return a && std::strcmp(reinterpret_cast<const char *>(a), b) == 0;
}

// Same logic as expat_start, but libxml2 delivers the prefix apart from the local name; a null
// prefix means the name was written without one.
void lx_start(void *ud, const xmlChar *local, const xmlChar *prefix, const xmlChar *, int,
              const xmlChar **, int nattr, int, const xmlChar **attrs) {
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
            // The value is a slice of the parser's buffer without a terminating zero; its length
            // is the distance between the two pointers.
            size_t vlen = static_cast<size_t>(a[4] - a[3]);
            if (xeq(a[0], "url")) {
                e.url.assign(v, vlen);
            } else if (xeq(a[0], "length")) {
                // strtoll needs a terminated string, hence the copy.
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
    if (s->field != kNone)
        s->text.append(reinterpret_cast<const char *>(t), static_cast<size_t>(len));
}

size_t parse_libxml2(const std::string &xml, std::vector<Episode> *eps) {
    xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt(xml.data(), static_cast<int>(xml.size()));
    if (!ctxt) return 0;
    xmlSAXHandler *h = ctxt->sax;  // the context's own copy of the handler table
    // Clearing the table removes the default handlers that would build a tree, so only the
    // callbacks set below run.
    std::memset(h, 0, sizeof *h);
    // Without this marker libxml2 would not call the namespace-aware element handlers.
    h->initialized = XML_SAX2_MAGIC;
    h->startElementNs = lx_start;
    h->endElementNs = lx_end;
    h->characters = lx_chars;
    // CDATA sections come through a separate callback; without it, a title wrapped in CDATA would
    // stay empty.
    h->cdataBlock = lx_chars;
    SaxState s;
    s.eps = eps;
    // The callbacks receive userData as their first argument; s outlives the parse on this stack
    // frame.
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
    // Counts every '<' byte, including those of end tags, comments and CDATA: "<a></a>" gives 2.
    const char *p = xml.data(), *end = p + xml.size();
    size_t n = 0;
    while ((p = static_cast<const char *>(std::memchr(p, '<', static_cast<size_t>(end - p)))) !=
           nullptr) {
        ++n;
        // Steps past the match, or memchr would find it again. After a '<' in the last byte the
        // remaining length is 0 and the search ends.
        ++p;
    }
    return n;
}

}  // namespace peers

#endif  // TALVO_BENCH_PEERS_H
