// instr_count: runs one parser a given number of times on one file, for
// counting instructions under callgrind (bench/instructions.sh).
//
//   instr_count PARSER FILE RUNS     PARSER: talvo, pugixml, expat, libxml2,
//                                    or talvo-ex0 ... talvo-ex3:
//                                    talvo_parse_feed_json_ex with flags 0-3
//
// The file is read once; the parses happen inside run_parses, which the
// script selects with callgrind's --toggle-collect, so program start, file
// reading and exit are not counted. talvo's parse is the whole call
// (document built, written, freed); the peers extract the same fields as in
// talvo_bench (bench/peers.h).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifndef TALVO_INSTR_TALVO_ONLY /* cross builds have no peers */
#include "../peers.h"
#else
#include <fstream>
#include <iterator>
namespace peers {
inline bool read_file(const std::string &path, std::string *out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}
}  // namespace peers
#endif
#include "talvo.h"

extern "C" __attribute__((noinline)) size_t run_parses(const char *parser, const std::string &xml,
                                                       long runs) {
    size_t seen = 0;
    for (long r = 0; r < runs; r++) {
        if (std::strcmp(parser, "talvo") == 0) {
            char *doc = talvo_parse_feed_json(xml.data(), xml.size(),
                                              "https://feeds.example.org/a/feed.xml");
            seen += doc ? std::strlen(doc) : 0;
            talvo_free(doc);
#ifdef TALVO_HAS_PARSE_FEED_JSON_EX
        } else if (std::strncmp(parser, "talvo-ex", 8) == 0) {
            char *doc = talvo_parse_feed_json_ex(xml.data(), xml.size(),
                                                 "https://feeds.example.org/a/feed.xml",
                                                 (unsigned)std::atoi(parser + 8));
            seen += doc ? std::strlen(doc) : 0;
            talvo_free(doc);
#endif
        } else {
#ifndef TALVO_INSTR_TALVO_ONLY
            std::vector<peers::Episode> eps;
            if (std::strcmp(parser, "pugixml") == 0) seen += peers::parse_pugixml(xml, &eps);
            else if (std::strcmp(parser, "expat") == 0) seen += peers::parse_expat(xml, &eps);
            else if (std::strcmp(parser, "libxml2") == 0) seen += peers::parse_libxml2(xml, &eps);
#endif
        }
    }
    return seen;
}

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s talvo|pugixml|expat|libxml2 FILE RUNS\n", argv[0]);
        return 2;
    }
    std::string xml;
    if (!peers::read_file(argv[2], &xml)) {
        std::perror(argv[2]);
        return 1;
    }
    long runs = std::strtol(argv[3], nullptr, 10);
    size_t seen = run_parses(argv[1], xml, runs);
    std::printf("%s %zu bytes %ld runs %zu\n", argv[1], xml.size(), runs, seen);
    return seen ? 0 : 1;
}
