/*
 * props.h - the property checks of the fuzz targets, by name.
 *
 * Each check_<target>(data, size) turns one fuzz input into calls of the
 * library, places every input in read-only memory flush against an
 * inaccessible page (so an over-read or a write into the input faults), and
 * judges the results: against the contract's properties, and where a second
 * way to the answer exists, against it (a model of the feed scan, dates by
 * timegm, durations built from known fields). It returns the empty string
 * when every property holds, else a description of the first one that
 * failed. fuzz/fuzz_target.cpp aborts on a non-empty result;
 * tests/api/test_regress.cpp replays the seeds and regression cases through
 * the same checks and reports it as a test failure.
 *
 *   props_text.h       placement, printing, ASCII and UTF-8 tools
 *   props_document.h   shape of the feed document and of the slug list
 *   props_feed.h       talvo_parse_feed_json against the feed model
 *   props_feed_ex.h    talvo_parse_feed_json_ex against talvo_parse_feed_json
 *   props_music.h      the members of TALVO_FEED_MUSIC, by a model of their own
 *   props_slugs.h      talvo_discover_slugs_json against the link-scan model
 *   props_durations.h  both duration functions
 *   props_dates.h      talvo_parse_rfc2822_date
 *   props_titles.h     talvo_clean_title
 *   props_locations.h  talvo_validate_feed_url, talvo_build_user_feed_url
 *
 * Input layouts (the same bytes replay identically in both users):
 *   parse_feed_json      see props_feed.h
 *   parse_feed_json_ex   see props_feed_ex.h
 *   discover_slugs_json  [mode][listing...]  mode bit0: exact length (else
 *                        NUL-terminated); bit1: also check the "null html"
 *                        refusal.
 *   parse_duration, parse_rfc2822_date, clean_title, validate_feed_url:
 *                        the text up to its first NUL. The duration and date
 *                        targets also build a text of known value from the
 *                        same bytes.
 *   format_duration      [8 bytes value][buf_len][flags][...], zero-padded.
 *   build_user_feed_url  [flags] base NUL user_id NUL slug; flags bits 0-2
 *                        pass the base, user id or slug as a null pointer.
 */
#ifndef TALVO_TESTS_SUPPORT_PROPS_H
#define TALVO_TESTS_SUPPORT_PROPS_H

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "props_dates.h"
#include "props_durations.h"
#include "props_feed.h"
#include "props_feed_ex.h"
#include "props_locations.h"
#include "props_slugs.h"
#include "props_titles.h"

namespace talvo_props {

/* Name-to-check table, used by the regression replay. */
typedef std::string (*CheckFn)(const uint8_t *, size_t);
struct Target {
    const char *name;
    CheckFn fn;
};
inline const Target *targets(size_t *count) {
    static const Target kTargets[] = {
        {"parse_feed_json",     check_parse_feed_json    },
        {"parse_feed_json_ex",  check_parse_feed_json_ex },
        {"discover_slugs_json", check_discover_slugs_json},
        {"parse_duration",      check_parse_duration     },
        {"format_duration",     check_format_duration    },
        {"parse_rfc2822_date",  check_parse_rfc2822_date },
        {"clean_title",         check_clean_title        },
        {"validate_feed_url",   check_validate_feed_url  },
        {"build_user_feed_url", check_build_user_feed_url},
    };
    *count = sizeof kTargets / sizeof kTargets[0];
    return kTargets;
}

}  // namespace talvo_props

#endif /* TALVO_TESTS_SUPPORT_PROPS_H */
