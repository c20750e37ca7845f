"""Podcast RSS feeds to JSON playlists, at native speed.

Python binding of ``libhalvren-cadencia-feed-rss-parser.so``: one function per
C function of ``talvo.h``, in Python's terms::

    import talvo
    doc = talvo.parse_feed(open("feed.xml", "rb").read(), url="https://example.org/feed.xml")
    print(doc["name"], doc["trackCount"], doc["tracks"][0]["streamURL"])

    # the members players ask for, and the descriptions
    doc = talvo.parse_feed(data, url, extended=True, texts=True)
    print(doc["tracks"][0]["guid"], doc["tracks"][0]["description"])

    # a file, with the report of what it was and why items were dropped
    doc = talvo.parse_file("feed.xml", report=True)
    print(doc["report"]["root"], doc["report"]["dropped"]["duplicateStreamURL"])

    # what a music player reads: the medium, remote items, value blocks, ...
    doc = talvo.parse_feed(data, url, music=True)
    print(doc["medium"], [r["feedGuid"] for r in doc["remoteItems"]])

General rules, true of every function:

- The library does no I/O, keeps no state between calls and takes no lock;
  every function may be called from any thread. Python's GIL is released
  while the C code runs, so threads parse feeds in parallel.
- Inputs are read, never modified and never retained. Feed texts and
  listings (``data``, ``html``) may be ``bytes``, ``bytearray``,
  ``memoryview`` or any other object with the buffer protocol (an ``mmap``,
  for instance): contiguous buffers are handed to the library as they are,
  without a copy. A listing may also be a ``str`` (encoded as UTF-8 first,
  a copy); a feed text may not (:class:`TypeError`: a ``str`` is more often
  a path than a feed, see :func:`parse_file`). NUL bytes inside them are
  ordinary bytes.
- Other text arguments are ``str`` (encoded as UTF-8) or ``bytes`` (passed
  unchanged); a NUL inside one raises :class:`ValueError`, as it would cut
  the C string short. ``None`` is refused with :class:`TypeError` except
  where a parameter says it is optional.
- A C result of NULL that means exhausted memory raises :class:`MemoryError`.

The binding uses the standard library's :mod:`ctypes` and nothing else: no
compiler is needed to install it and it has no third-party dependency. The
library is looked for at import time (see ``talvo._loader``); the place it
was loaded from is in :data:`library_path` (:data:`library_source` says
which rule found it).
"""

from __future__ import annotations

import ctypes
import json
import os
from typing import (Any, List, Literal, Optional, Tuple, TypedDict, TypeVar, Union, cast,
                    overload)

from . import _loader

__all__ = [
    "Document", "Track",
    "ExtendedDocument", "ExtendedTrack", "TextsDocument", "TextsTrack",
    "FullDocument", "FullTrack", "Transcript",
    "Report", "Dropped", "ReportDocument", "ExtendedReportDocument", "TextsReportDocument",
    "FullReportDocument",
    "MusicDocument", "ExtendedMusicDocument", "TextsMusicDocument", "FullMusicDocument",
    "MusicReportDocument", "ExtendedMusicReportDocument", "TextsMusicReportDocument",
    "FullMusicReportDocument", "MusicTrack", "ExtendedMusicTrack", "TextsMusicTrack", "FullMusicTrack",
    "MusicTranscript", "RemoteItem", "LiveItem", "Value", "Recipient", "TimeSplit",
    "AlternateEnclosure", "Person", "Image", "Funding", "Soundbite",
    "parse_feed", "parse_feed_json", "parse_file", "parse_duration", "format_duration", "parse_date",
    "clean_title", "is_valid_feed_url", "build_user_feed_url", "discover_slugs",
    "selftest", "version", "abi_version",
    "library_path", "library_source",
]

#: The package version, the release of this package and of the library it was built
#: with; :func:`version` is another thing, the C interface's "1.0.0".
__version__ = "1.2.0"

#: The ABI number this binding is written for.
ABI_VERSION = 1

class _Owned(ctypes.c_char_p):
    """A string the library returns and the caller releases with talvo_free.
    As a subclass, ctypes hands it out as it is, not converted to bytes, so
    that its pointer is still there to release once ``value`` has copied it."""


_P = ctypes.c_void_p  # a pointer in
_S = ctypes.c_char_p  # a NUL-terminated string in, or one of the library's out
_Z = ctypes.c_size_t
_O = _Owned

# Each function of talvo.h: (name, result, arguments).
_PROTOTYPES: Tuple[Tuple[str, Any, Tuple[Any, ...]], ...] = (
    ("talvo_version", _S, ()),
    ("talvo_abi_version", ctypes.c_int, ()),
    ("talvo_last_error", _S, ()),
    ("talvo_free", None, (_O,)),
    ("talvo_parse_feed_json", _O, (_P, _Z, _S)),
    ("talvo_clean_title", _O, (_S,)),
    ("talvo_parse_duration", ctypes.c_double, (_S,)),
    ("talvo_format_duration", ctypes.c_int, (ctypes.c_double, ctypes.c_char_p, _Z)),
    ("talvo_parse_rfc2822_date", ctypes.c_int64, (_S,)),
    ("talvo_validate_feed_url", ctypes.c_int, (_S,)),
    ("talvo_build_user_feed_url", _O, (_S, _S, _S)),
    ("talvo_discover_slugs_json", _O, (_P, _Z)),
    ("talvo_selftest", ctypes.c_int, ()),
)
# Of a later version of the library: looked up when first called.
_PARSE_EX = ("talvo_parse_feed_json_ex", _O, (_P, _Z, _S, ctypes.c_uint))


def _declare(lib: Any, name: str, restype: Any, argtypes: Tuple[Any, ...]) -> Any:
    fn = getattr(lib, name)
    fn.restype = restype
    fn.argtypes = argtypes
    return fn


def _open(path: str) -> ctypes.CDLL:
    lib = ctypes.CDLL(path)
    for name, restype, argtypes in _PROTOTYPES:
        try:
            _declare(lib, name, restype, argtypes)
        except AttributeError:
            raise OSError("%s has no function %s" % (path, name)) from None
    return lib


_loaded = _loader.locate(_open, os.path.dirname(os.path.abspath(__file__)))
_lib: Any = _loaded.handle

#: Where the shared object was loaded from: a file path, or the library's file
#: name when the dynamic loader's own search found it.
library_path: str = _loaded.path
#: Which rule found it: "package", "pkg-config", "loader" or "environment".
library_source: str = _loaded.source

if _lib.talvo_abi_version() != ABI_VERSION:
    raise ImportError("talvo: %s has ABI %d; this package needs ABI %d"
                      % (library_path, _lib.talvo_abi_version(), ABI_VERSION))

_parse = _lib.talvo_parse_feed_json
_free = _lib.talvo_free
try:
    _parse_ex: Any = _declare(_lib, *_PARSE_EX)
except AttributeError:
    _parse_ex = None


class Track(TypedDict):
    """One playable item of a feed."""
    title: str
    artist: str
    duration: float
    streamURL: str
    artworkURL: Optional[str]
    publishTimestamp: int
    byteLength: int


class Transcript(TypedDict):
    """One podcast:transcript of a track."""
    url: str
    type: Optional[str]


class MusicTranscript(Transcript):
    """A transcript of ``extended=True, music=True``: :class:`Transcript`
    with its "language" and "rel" attributes (str or None)."""
    language: Optional[str]
    rel: Optional[str]


class RemoteItem(TypedDict):
    """One podcast:remoteItem (``music=True``): a feed, or an item of one,
    that this feed points to; "feedGuid" is "" when the element has none."""
    feedGuid: str
    itemGuid: Optional[str]
    feedURL: Optional[str]
    medium: Optional[str]


class LiveItem(TypedDict):
    """One podcast:liveItem of the channel (``music=True``): "status" in
    lower case ("" when absent), "start" and "end" in Unix seconds (0 when
    absent or not a date), "streamURL" ("" when none) and "streamType" from
    its last enclosure with a url, "artworkURL" from its first
    itunes:image."""
    status: str
    start: int
    end: int
    title: str
    guid: Optional[str]
    streamURL: str
    streamType: Optional[str]
    artworkURL: Optional[str]


class Recipient(TypedDict):
    """One podcast:valueRecipient of a :class:`Value`; the strings are ""
    when absent, "split" 0.0 when absent or not a number."""
    name: str
    type: str
    address: str
    split: float
    fee: bool
    customKey: Optional[str]
    customValue: Optional[str]


class TimeSplit(TypedDict):
    """One podcast:valueTimeSplit of a :class:`Value`: seconds as floats,
    "remotePercentage" 100.0 when absent, "remoteItem" its first
    podcast:remoteItem or None."""
    startTime: float
    duration: float
    remotePercentage: float
    remoteItem: Optional[RemoteItem]


class Value(TypedDict):
    """A podcast:value block (``music=True``): "type" and "method" ("" when
    absent), "suggested" as written, its recipients and time splits."""
    type: str
    method: str
    suggested: Optional[str]
    recipients: List[Recipient]
    timeSplits: List[TimeSplit]


class AlternateEnclosure(TypedDict):
    """One podcast:alternateEnclosure of a track (``music=True``): numbers 0
    when absent or not numbers, "default" a bool, "sources" the uri of each
    podcast:source."""
    type: str
    length: int
    bitrate: float
    height: int
    lang: Optional[str]
    title: Optional[str]
    rel: Optional[str]
    codecs: Optional[str]
    default: bool
    sources: List[str]


class Person(TypedDict):
    """One podcast:person (``music=True``): "role" and "group" in lower
    case, "host" and "cast" when absent."""
    name: str
    role: str
    group: str
    img: Optional[str]
    href: Optional[str]


class Image(TypedDict):
    """One candidate of a podcast:images srcset (``music=True``); "width"
    from its "NNNw" descriptor, 0 when none."""
    url: str
    width: int


class Funding(TypedDict):
    """One podcast:funding of the channel (``music=True``)."""
    url: str
    title: str


class Soundbite(TypedDict):
    """One podcast:soundbite of a track (``music=True``), seconds as floats."""
    startTime: float
    duration: float
    title: str


class _TrackExtended(TypedDict):
    guid: Optional[str]
    streamType: Optional[str]
    link: Optional[str]
    season: int
    episode: int
    episodeType: str
    explicit: bool
    chaptersURL: Optional[str]


class ExtendedTrack(Track, _TrackExtended):
    """A track with the members of ``extended=True``, after those of
    :class:`Track`, in this order: "guid", "streamType", "link", "season",
    "episode", "episodeType", "explicit", "chaptersURL", "transcripts"."""
    transcripts: List[Transcript]


class TextsTrack(Track):
    """A track with the member of ``texts=True``, after those of :class:`Track`."""
    description: Optional[str]


class FullTrack(ExtendedTrack):
    """A track with the members of both ``extended=True`` and ``texts=True``."""
    description: Optional[str]


class _TrackMusic(TypedDict):
    value: Optional[Value]
    alternateEnclosures: List[AlternateEnclosure]
    persons: List[Person]
    images: List[Image]
    soundbites: List[Soundbite]
    blocked: bool


class MusicTrack(Track, _TrackMusic):
    """A track with the members of ``music=True`` after those of
    :class:`Track`: "value" (the item's own :class:`Value`, None when it has
    none: the channel's applies then), "alternateEnclosures", "persons",
    "images", "soundbites" and "blocked"."""


class ExtendedMusicTrack(Track, _TrackExtended, _TrackMusic):
    """A track of ``extended=True, music=True``: the members of
    :class:`ExtendedTrack` (its transcripts :class:`MusicTranscript`), then
    those of :class:`MusicTrack`."""
    transcripts: List[MusicTranscript]


class TextsMusicTrack(TextsTrack, _TrackMusic):
    """A track of ``texts=True, music=True``: :class:`TextsTrack`, then the
    members of :class:`MusicTrack`."""


class FullMusicTrack(Track, _TrackExtended, _TrackMusic):
    """A track of ``extended=True, texts=True, music=True``."""
    transcripts: List[MusicTranscript]
    description: Optional[str]


class _Playlist(TypedDict):
    name: str
    feedURL: str
    artworkURL: Optional[str]
    trackCount: int
    totalDuration: float


class _ChannelExtended(TypedDict):
    author: str
    link: Optional[str]
    newFeedURL: Optional[str]
    nextPageURL: Optional[str]
    podcastGuid: Optional[str]
    explicit: bool


class Document(_Playlist):
    """The playlist document of a feed (members in this order: "name",
    "feedURL", "artworkURL", "trackCount", "totalDuration", "tracks")."""
    tracks: List[Track]


class ExtendedDocument(_Playlist, _ChannelExtended):
    """The document of ``extended=True``: the members of :class:`Document`,
    then "author", "link", "newFeedURL", "nextPageURL", "podcastGuid" and
    "explicit"; tracks are :class:`ExtendedTrack`."""
    tracks: List[ExtendedTrack]


class TextsDocument(_Playlist):
    """The document of ``texts=True``: the members of :class:`Document`, then
    "description"; tracks are :class:`TextsTrack`."""
    tracks: List[TextsTrack]
    description: Optional[str]


class FullDocument(_Playlist, _ChannelExtended):
    """The document of ``extended=True, texts=True``: the members of
    :class:`ExtendedDocument`, then "description"; tracks are
    :class:`FullTrack`."""
    tracks: List[FullTrack]
    description: Optional[str]


class Dropped(TypedDict):
    """The items of a feed that gave no track, by reason (see :class:`Report`)."""
    noEnclosure: int
    noStreamURL: int
    duplicateStreamURL: int
    unclosed: int


class Report(TypedDict):
    """The feed report of ``report=True`` (TALVO_FEED_REPORT): "root" the kind
    of the first element ("rss", "atom", "html", "other" or "empty"),
    "charset" how texts were read ("utf-8" or "windows-1252"), "itemsSeen"
    the opening item tags (tracksKept plus every drop), "tracksKept" the
    tracks, "dropped" the items that gave none by reason, "repairedBytes"
    the bytes of ill-formed UTF-8 that the document's values had replaced.
    include/talvo.h has the exact rules."""
    root: Literal["rss", "atom", "html", "other", "empty"]
    charset: Literal["utf-8", "windows-1252"]
    itemsSeen: int
    tracksKept: int
    dropped: Dropped
    repairedBytes: int


class ReportDocument(Document):
    """:class:`Document` with "generator" (the channel's
    <generator>, or None) and "report" (``report=True``), the last member."""
    generator: Optional[str]
    report: Report


class ExtendedReportDocument(ExtendedDocument):
    """:class:`ExtendedDocument` with "generator" and "report",
    the last member."""
    generator: Optional[str]
    report: Report


class TextsReportDocument(TextsDocument):
    """:class:`TextsDocument` with "generator" and "report",
    the last member."""
    generator: Optional[str]
    report: Report


class FullReportDocument(FullDocument):
    """:class:`FullDocument` with "generator" and "report",
    the last member."""
    generator: Optional[str]
    report: Report


class _ChannelMusic(TypedDict):
    medium: Optional[str]
    remoteItems: List[RemoteItem]
    liveItems: List[LiveItem]
    value: Optional[Value]
    persons: List[Person]
    images: List[Image]
    funding: List[Funding]
    blocked: bool


class MusicDocument(_Playlist, _ChannelMusic):
    """The document of ``music=True``: the members of :class:`Document`, then
    "medium", "remoteItems", "liveItems", "value", "persons", "images",
    "funding" and "blocked"; tracks are :class:`MusicTrack`."""
    tracks: List[MusicTrack]


class ExtendedMusicDocument(_Playlist, _ChannelExtended, _ChannelMusic):
    """The document of ``extended=True, music=True``: the members of
    :class:`ExtendedDocument`, then the music members; tracks are
    :class:`ExtendedMusicTrack`."""
    tracks: List[ExtendedMusicTrack]


class TextsMusicDocument(_Playlist, _ChannelMusic):
    """The document of ``texts=True, music=True``: the members of
    :class:`TextsDocument`, then the music members; tracks are
    :class:`TextsMusicTrack`."""
    tracks: List[TextsMusicTrack]
    description: Optional[str]


class FullMusicDocument(_Playlist, _ChannelExtended, _ChannelMusic):
    """The document of ``extended=True, texts=True, music=True``; tracks are
    :class:`FullMusicTrack`."""
    tracks: List[FullMusicTrack]
    description: Optional[str]


class MusicReportDocument(MusicDocument):
    """:class:`MusicDocument` with "generator" and "report", the last member."""
    generator: Optional[str]
    report: Report


class ExtendedMusicReportDocument(ExtendedMusicDocument):
    """:class:`ExtendedMusicDocument` with "generator" and "report", the last member."""
    generator: Optional[str]
    report: Report


class TextsMusicReportDocument(TextsMusicDocument):
    """:class:`TextsMusicDocument` with "generator" and "report", the last member."""
    generator: Optional[str]
    report: Report


class FullMusicReportDocument(FullMusicDocument):
    """:class:`FullMusicDocument` with "generator" and "report", the last member."""
    generator: Optional[str]
    report: Report


AnyDocument = Union[Document, ExtendedDocument, TextsDocument, FullDocument, ReportDocument,
                    ExtendedReportDocument, TextsReportDocument, FullReportDocument,
                    MusicDocument, ExtendedMusicDocument, TextsMusicDocument, FullMusicDocument,
                    MusicReportDocument, ExtendedMusicReportDocument, TextsMusicReportDocument,
                    FullMusicReportDocument]

# The flags of talvo_parse_feed_json_ex.
_FEED_EXTENDED = 1
_FEED_TEXTS = 2
_FEED_MUSIC = 4
_FEED_REPORT = 8


#: Listings: anything with the buffer protocol, or str.
FeedData = Union[bytes, bytearray, memoryview, str]
#: Feed texts: anything with the buffer protocol (a str is refused).
FeedBytes = Union[bytes, bytearray, memoryview]
#: Other text arguments.
Text = Union[str, bytes]
_T = TypeVar("_T", str, bytes)

_EMPTY = b""  # bytes objects end in a NUL byte, so length 0 reads nothing


class _PyBuffer(ctypes.Structure):
    """Python's Py_buffer, as PyObject_GetBuffer fills it in."""
    _fields_ = [("buf", ctypes.c_void_p), ("obj", ctypes.py_object), ("len", ctypes.c_ssize_t),
                ("itemsize", ctypes.c_ssize_t), ("readonly", ctypes.c_int),
                ("ndim", ctypes.c_int), ("format", ctypes.c_char_p),
                ("shape", ctypes.c_void_p), ("strides", ctypes.c_void_p),
                ("suboffsets", ctypes.c_void_p), ("internal", ctypes.c_void_p)]


# Python's own buffer calls, through which a read-only buffer (an mmap opened
# for reading, a memoryview of bytes) reaches C without a copy: ctypes' own
# from_buffer takes writable buffers only. They run with the GIL held.
_get_buffer = ctypes.pythonapi.PyObject_GetBuffer
_get_buffer.restype = ctypes.c_int
_get_buffer.argtypes = (ctypes.py_object, ctypes.POINTER(_PyBuffer), ctypes.c_int)
_release_buffer = ctypes.pythonapi.PyBuffer_Release
_release_buffer.restype = None
_release_buffer.argtypes = (ctypes.POINTER(_PyBuffer),)
_PyBUF_SIMPLE = 0


class _Held:
    """The bytes of a buffer object, pinned for as long as the C call runs."""
    __slots__ = ("view",)

    def __init__(self, obj: object) -> None:
        self.view = _PyBuffer()
        _get_buffer(obj, ctypes.byref(self.view), _PyBUF_SIMPLE)

    def __enter__(self) -> int:
        return cast(int, self.view.buf)

    def __exit__(self, *exc: object) -> None:
        _release_buffer(ctypes.byref(self.view))


def _call_with_buffer(fn: Any, data: Any, what: str, *rest: Any) -> Any:
    """fn(pointer, length, *rest) on the bytes of a feed text or a listing."""
    if isinstance(data, bytes):
        return fn(data, len(data), *rest)
    if isinstance(data, str):
        b = data.encode("utf-8")
        return fn(b, len(b), *rest)
    try:
        view = memoryview(data)
    except TypeError:
        raise TypeError("%s must be bytes, bytearray, memoryview, str or another buffer, not %s"
                        % (what, type(data).__name__)) from None
    with view:
        n = view.nbytes
        if n == 0:
            # Length 0 asks the library to read up to a NUL; an empty buffer has none.
            return fn(_EMPTY, 0, *rest)
        if not view.c_contiguous:
            b = view.tobytes()
            return fn(b, n, *rest)
        with _Held(view) as ptr:
            return fn(ptr, n, *rest)


def _text(value: object, what: str) -> bytes:
    if isinstance(value, str):
        b = value.encode("utf-8")
    elif isinstance(value, bytes):
        b = value
    else:
        raise TypeError("%s must be str or bytes, not %s" % (what, type(value).__name__))
    if b"\0" in b:
        raise ValueError("%s contains a NUL character" % what)
    return b


def _last_error() -> str:
    return cast(bytes, _lib.talvo_last_error()).decode("utf-8", "replace")


def _take(ptr: _Owned, refusals: bool = False) -> bytes:
    """Copies a returned string and releases it. NULL raises MemoryError: the
    library returns NULL when memory ran out, and ``refusals`` says that it
    may also refuse an argument with a NULL, whose reason is then in the last
    error (RuntimeError); the feed functions leave the last error empty when
    memory ran out."""
    text = ptr.value
    if text is None:
        why = _last_error() if refusals else ""
        if why in ("", "out of memory"):
            raise MemoryError("talvo: the library ran out of memory")
        raise RuntimeError("talvo: " + why)
    _free(ptr)
    return text


# --- Feed ------------------------------------------------------------------


def _parse_feed_bytes(data: FeedBytes, url: Optional[Text], extended: bool = False,
                      texts: bool = False, music: bool = False, report: bool = False) -> bytes:
    if isinstance(data, str):
        raise TypeError("data must be the feed's bytes, not str (a path? use talvo.parse_file(path); "
                        "text? encode it first)")
    u = None if url is None else _text(url, "url")
    flags = ((_FEED_EXTENDED if extended else 0) | (_FEED_TEXTS if texts else 0)
             | (_FEED_MUSIC if music else 0) | (_FEED_REPORT if report else 0))
    if not flags:
        if type(data) is bytes:  # the common case, without the general path's calls
            return _take(_parse(data, len(data), u))
        return _take(_call_with_buffer(_parse, data, "data", u))
    if _parse_ex is None:
        raise RuntimeError("talvo: %s has no talvo_parse_feed_json_ex (library 1.1 or later is "
                           "needed for extended=, texts=, music= and report=)" % library_path)
    return _take(_call_with_buffer(_parse_ex, data, "data", u, flags), refusals=True)


def parse_feed_json(data: FeedBytes, url: Optional[Text] = None, *, extended: bool = False,
                    texts: bool = False, music: bool = False, report: bool = False) -> str:
    """Turns RSS feed text into the playlist document, as compact JSON text::

        {"name":..,"feedURL":..,"artworkURL":..|null,"trackCount":N,
         "totalDuration":S,"tracks":[{"title":..,"artist":..,"duration":S,
         "streamURL":..,"artworkURL":..|null,"publishTimestamp":T,
         "byteLength":B},...]}

    ``data`` is the feed text, all of it is read (NUL bytes included). ``url``
    is the URL the feed came from, or None: it becomes "feedURL" (the empty
    string when None) and gives the playlist name when the channel has no
    title. Malformed markup is never an error; the text is the same as the C
    function's, byte for byte (no newline at the end). Raises MemoryError when
    the library ran out of memory at any point of the call (it never returns
    part of a document).

    ``extended=True``, ``texts=True``, ``music=True`` and ``report=True``
    ask talvo_parse_feed_json_ex for the members of TALVO_FEED_EXTENDED,
    TALVO_FEED_TEXTS, TALVO_FEED_MUSIC and TALVO_FEED_REPORT (see
    :func:`parse_feed`); without them the text is talvo_parse_feed_json's.
    They need the 1.1 library (RuntimeError otherwise; music=True and
    report=True the 1.2 library, RuntimeError "invalid flags" from an older
    one). A ``str`` as ``data`` raises TypeError."""
    return _parse_feed_bytes(data, url, extended, texts, music, report).decode("utf-8")


@overload
def parse_feed(data: FeedBytes, url: Optional[Text] = None, *, extended: Literal[False] = False,
               texts: Literal[False] = False, music: Literal[False] = False,
               report: Literal[False] = False) -> Document: ...


@overload
def parse_feed(data: FeedBytes, url: Optional[Text] = None, *, extended: Literal[True],
               texts: Literal[False] = False, music: Literal[False] = False,
               report: Literal[False] = False) -> ExtendedDocument: ...


@overload
def parse_feed(data: FeedBytes, url: Optional[Text] = None, *, extended: Literal[False] = False,
               texts: Literal[True], music: Literal[False] = False,
               report: Literal[False] = False) -> TextsDocument: ...


@overload
def parse_feed(data: FeedBytes, url: Optional[Text] = None, *, extended: Literal[True],
               texts: Literal[True], music: Literal[False] = False,
               report: Literal[False] = False) -> FullDocument: ...


@overload
def parse_feed(data: FeedBytes, url: Optional[Text] = None, *, extended: Literal[False] = False,
               texts: Literal[False] = False, music: Literal[True],
               report: Literal[False] = False) -> MusicDocument: ...


@overload
def parse_feed(data: FeedBytes, url: Optional[Text] = None, *, extended: Literal[True],
               texts: Literal[False] = False, music: Literal[True],
               report: Literal[False] = False) -> ExtendedMusicDocument: ...


@overload
def parse_feed(data: FeedBytes, url: Optional[Text] = None, *, extended: Literal[False] = False,
               texts: Literal[True], music: Literal[True],
               report: Literal[False] = False) -> TextsMusicDocument: ...


@overload
def parse_feed(data: FeedBytes, url: Optional[Text] = None, *, extended: Literal[True],
               texts: Literal[True], music: Literal[True],
               report: Literal[False] = False) -> FullMusicDocument: ...


@overload
def parse_feed(data: FeedBytes, url: Optional[Text] = None, *, extended: Literal[False] = False,
               texts: Literal[False] = False, music: Literal[False] = False,
               report: Literal[True]) -> ReportDocument: ...


@overload
def parse_feed(data: FeedBytes, url: Optional[Text] = None, *, extended: Literal[True],
               texts: Literal[False] = False, music: Literal[False] = False,
               report: Literal[True]) -> ExtendedReportDocument: ...


@overload
def parse_feed(data: FeedBytes, url: Optional[Text] = None, *, extended: Literal[False] = False,
               texts: Literal[True], music: Literal[False] = False,
               report: Literal[True]) -> TextsReportDocument: ...


@overload
def parse_feed(data: FeedBytes, url: Optional[Text] = None, *, extended: Literal[True],
               texts: Literal[True], music: Literal[False] = False,
               report: Literal[True]) -> FullReportDocument: ...


@overload
def parse_feed(data: FeedBytes, url: Optional[Text] = None, *, extended: Literal[False] = False,
               texts: Literal[False] = False, music: Literal[True],
               report: Literal[True]) -> MusicReportDocument: ...


@overload
def parse_feed(data: FeedBytes, url: Optional[Text] = None, *, extended: Literal[True],
               texts: Literal[False] = False, music: Literal[True],
               report: Literal[True]) -> ExtendedMusicReportDocument: ...


@overload
def parse_feed(data: FeedBytes, url: Optional[Text] = None, *, extended: Literal[False] = False,
               texts: Literal[True], music: Literal[True],
               report: Literal[True]) -> TextsMusicReportDocument: ...


@overload
def parse_feed(data: FeedBytes, url: Optional[Text] = None, *, extended: Literal[True],
               texts: Literal[True], music: Literal[True],
               report: Literal[True]) -> FullMusicReportDocument: ...


@overload
def parse_feed(data: FeedBytes, url: Optional[Text] = None, *, extended: bool = False,
               texts: bool = False, music: bool = False, report: bool = False) -> AnyDocument: ...


def parse_feed(data: FeedBytes, url: Optional[Text] = None, *, extended: bool = False,
               texts: bool = False, music: bool = False, report: bool = False) -> AnyDocument:
    """:func:`parse_feed_json`, decoded: the playlist document as a dict with
    the members "name", "feedURL", "artworkURL" (str or None), "trackCount",
    "totalDuration" and "tracks", a list of dicts with "title", "artist",
    "duration", "streamURL", "artworkURL" (str or None), "publishTimestamp"
    and "byteLength". Durations are float seconds, times int Unix seconds.

    ``extended=True`` adds to the document "author" (str), "link",
    "newFeedURL", "nextPageURL", "podcastGuid" (str or None) and "explicit"
    (bool), and to each track "guid", "streamType", "link" (str or None),
    "season", "episode" (int, 0 when none), "episodeType" ("full", "trailer"
    or "bonus"), "explicit" (bool), "chaptersURL" (str or None) and
    "transcripts" (a list of {"url": str, "type": str or None}).
    ``texts=True`` adds "description" (str or None) to the document and to
    each track. ``music=True`` adds what a music player reads from
    podcast-namespace feeds: to the document "medium" (str or None, as
    written: "music", "musicL", ...), "remoteItems" (:class:`RemoteItem`),
    "liveItems" (:class:`LiveItem`), "value" (a :class:`Value` or None),
    "persons" (:class:`Person`), "images" (:class:`Image`), "funding"
    (:class:`Funding`) and "blocked" (bool); to each track "value" (its own
    block, None when it has none: the channel's applies then),
    "alternateEnclosures" (:class:`AlternateEnclosure`), "persons",
    "images", "soundbites" (:class:`Soundbite`) and "blocked"; with
    ``extended=True`` also "language" and "rel" to each transcript
    (:class:`MusicTranscript`). Every list is [] when the feed has none.
    ``report=True`` adds "generator" and "report" (a :class:`Report`: what
    the text was and why items gave no track) as the document's last
    members. The return type follows the arguments: :class:`Document`,
    :class:`ExtendedDocument`, :class:`TextsDocument`, :class:`FullDocument`,
    with ``music=True`` :class:`MusicDocument` and the others of that name,
    with ``report=True`` :class:`ReportDocument`,
    :class:`MusicReportDocument` and the others of those names. ``data`` is
    bytes or another buffer: a ``str`` raises TypeError (to parse a file by
    its path, :func:`parse_file`)."""
    return cast(AnyDocument, json.loads(_parse_feed_bytes(data, url, extended, texts, music, report)))


def parse_file(path: Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"],
               url: Optional[Text] = None, *, extended: bool = False, texts: bool = False,
               music: bool = False, report: bool = False) -> AnyDocument:
    """:func:`parse_feed` of the bytes of the file at ``path``, read whole in
    binary mode (OSError when it cannot be read); the other arguments as
    there."""
    with open(path, "rb") as f:
        data = f.read()
    return parse_feed(data, url, extended=extended, texts=texts, music=music, report=report)


# --- Titles ----------------------------------------------------------------


def clean_title(raw: _T) -> _T:
    """Cleans a raw title: trims ASCII whitespace, removes one trailing
    bracketed 11-character identifier ("Song_One [AbCdEfGhIjK]" -> "Song One"),
    turns underscores into spaces and collapses runs of spaces, tabs, CR and
    LF into one space. Returns str for str and bytes for bytes; other bytes
    pass through unchanged."""
    b = _text(raw, "raw")
    out = _take(_lib.talvo_clean_title(b))
    return out.decode("utf-8") if isinstance(raw, str) else out


# --- Durations -------------------------------------------------------------


def parse_duration(text: Text) -> float:
    """Parses "SS", "MM:SS" or "HH:MM:SS" (fields may be fractional) into
    seconds. Returns 0.0 for blank or unparseable text and for negative or
    non-finite fields; may return infinity when finite fields overflow when
    weighted."""
    return cast(float, _lib.talvo_parse_duration(_text(text, "text")))


def format_duration(seconds: float) -> str:
    """Writes whole seconds as "M:SS" (under an hour) or "H:MM:SS".
    Non-finite or non-positive values give "0:00"; values of 2**63 seconds
    or more are written saturated at 2**63 - 1 seconds. ``seconds`` is a
    float or an int."""
    try:
        value = ctypes.c_double(seconds)
    except TypeError:
        raise TypeError("seconds must be a number, not %s" % type(seconds).__name__) from None
    buf = ctypes.create_string_buffer(64)  # INT64_MAX seconds take 22 characters
    n = _lib.talvo_format_duration(value, buf, 64)
    if n < 0:
        raise RuntimeError("talvo_format_duration: the text did not fit in 64 bytes")
    return buf.raw[:n].decode("ascii")


# --- Dates -----------------------------------------------------------------


def parse_date(text: Text) -> Optional[int]:
    """Parses an RFC 2822 date ("Mon, 15 Jan 2024 10:30:00 +0000", seconds
    optional, numeric zones and the named US/UT/GMT zones honoured) or an
    ISO-8601 time ("2024-01-15T10:30:00+02:00") into Unix seconds.

    Returns None for blank or unparseable text, where the C function gives 0;
    as there, 1970-01-01T00:00:00Z itself also gives None, being 0."""
    ts = cast(int, _lib.talvo_parse_rfc2822_date(_text(text, "text")))
    return ts if ts != 0 else None


# --- URLs and slugs --------------------------------------------------------


def is_valid_feed_url(url: Text) -> bool:
    """True when ``url`` is an acceptable feed URL: "http://" or "https://"
    (any letter case), a host part of 1 to 255 bytes, and no byte <= 0x20 or
    0x7F anywhere."""
    return cast(int, _lib.talvo_validate_feed_url(_text(url, "url"))) == 0


def build_user_feed_url(base_url: _T, user_id: _T, slug: _T) -> _T:
    """Builds "<base_url without trailing slashes>/<user_id>/<slug>/feed.xml".

    ``base_url`` must pass :func:`is_valid_feed_url`; ``user_id`` and ``slug``
    must be non-empty, not "." or "..", and free of control bytes, space,
    "#", "%", "/", "?", "\\\\" and DEL. The checks run in that order; the first
    that fails raises ValueError with the library's text: "invalid base_url",
    "invalid user_id" or "invalid slug". The arguments are all str (the
    result is str) or all bytes (the result is bytes)."""
    kinds = {type(a) for a in (base_url, user_id, slug)}
    if len(kinds) > 1 and kinds <= {str, bytes}:
        raise TypeError("build_user_feed_url: arguments are all str or all bytes, not a mix")
    args = [_text(a, n) for a, n in ((base_url, "base_url"), (user_id, "user_id"), (slug, "slug"))]
    ptr = _lib.talvo_build_user_feed_url(*args)
    if ptr.value is None:
        why = _last_error()
        if why == "out of memory":
            raise MemoryError("talvo: " + why)
        raise ValueError(why)
    out = _take(ptr)
    return out.decode("utf-8") if isinstance(base_url, str) else out


def discover_slugs(html: FeedData) -> List[str]:
    """Finds the playlist slugs of a directory listing: every href="./NAME/"
    (or with single quotes, any letter case) whose NAME is a safe path
    segment, except "video" in any letter case, each once, in order of first
    appearance, with the first "all" (any case) after the first entry moved
    to the front. Names that are not valid UTF-8 are left out. ``html`` is
    taken like a feed text (see :func:`parse_feed_json`)."""
    return cast(List[str], json.loads(_take(_call_with_buffer(_lib.talvo_discover_slugs_json,
                                                              html, "html"))))


# --- Frame and self-test ---------------------------------------------------


def selftest() -> int:
    """Runs the library's ten fixed checks. Returns 0 when all pass, else the
    number (1 to 10) of the first failing one."""
    return cast(int, _lib.talvo_selftest())


def version() -> str:
    """The library's version text, "1.0.0"."""
    return cast(bytes, _lib.talvo_version()).decode("ascii")


def abi_version() -> int:
    """The library's ABI number, 1."""
    return cast(int, _lib.talvo_abi_version())
