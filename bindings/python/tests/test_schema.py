"""The TypedDicts against the published schemas (talvo/schema/ in the
package, docs/schema/ of the source tree, which the test command holds to the
library's documents): for each flag set's schema, the document's TypedDict,
its tracks' and their transcripts' have exactly the schema's members, each
required, each of the type the schema gives it."""
import json
import os
import typing

import pytest

import talvo

SCHEMA_DIR = os.path.join(os.path.dirname(talvo.__file__), "schema")

# The TypedDict of the document of each flag set.
DOCUMENTS = {
    0: talvo.Document,
    1: talvo.ExtendedDocument,
    2: talvo.TextsDocument,
    3: talvo.FullDocument,
    8: talvo.ReportDocument,
    9: talvo.ExtendedReportDocument,
    10: talvo.TextsReportDocument,
    11: talvo.FullReportDocument,
}


def schema_files():
    names = sorted(n for n in os.listdir(SCHEMA_DIR) if n.endswith(".schema.json"))
    assert names, "no schema in " + SCHEMA_DIR
    return names


def flags_of(name):
    return int(name[len("playlist-flags-"):-len(".schema.json")])


def check_type(hint, member, root, where):
    """Asserts that the annotation hint carries the JSON type of member."""
    branches = member.get("anyOf", member.get("oneOf"))
    if branches is not None:
        # One type or null: Optional of that type.
        assert len(branches) == 2 and {"type": "null"} in branches, where
        args = typing.get_args(hint)
        assert typing.get_origin(hint) is typing.Union and type(None) in args and len(args) == 2, \
            "%s: %s is not Optional" % (where, hint)
        check_type([a for a in args if a is not type(None)][0],
                   [b for b in branches if b != {"type": "null"}][0], root, where)
        return
    if "$ref" in member:
        member = root["$defs"][member["$ref"].split("/")[-1]]
    types = member.get("type")
    if "enum" in member:
        if typing.get_origin(hint) is typing.Literal:
            assert sorted(typing.get_args(hint)) == sorted(member["enum"]), where
        else:
            assert hint is str, where
        return
    if isinstance(types, list):
        assert types[1] == "null", where
        args = typing.get_args(hint)
        assert typing.get_origin(hint) is typing.Union and type(None) in args and len(args) == 2, \
            "%s: %s is not Optional" % (where, hint)
        hint = [a for a in args if a is not type(None)][0]
        types = types[0]
    simple = {"string": str, "integer": int, "number": float, "boolean": bool}
    if types in simple:
        assert hint is simple[types], "%s: %s for %s" % (where, hint, types)
    elif types == "array":
        assert typing.get_origin(hint) is list, "%s: %s is no list" % (where, hint)
        check_type(typing.get_args(hint)[0], member["items"], root, where + "[]")
    elif types == "object":
        check_object(hint, member, root, where)
    else:
        raise AssertionError("%s: a schema type this test does not know: %s" % (where, types))


def check_object(cls, obj, root, where):
    hints = typing.get_type_hints(cls)
    assert set(hints) == set(obj["properties"]), \
        "%s: %s has %s, the schema %s" % (where, cls.__name__, sorted(hints), sorted(obj["properties"]))
    assert set(obj["required"]) == set(obj["properties"]), where
    required = getattr(cls, "__required_keys__", None)
    if required is not None:
        assert set(required) == set(hints), "%s: %s has optional keys" % (where, cls.__name__)
    for key, member in obj["properties"].items():
        check_type(hints[key], member, root, "%s.%s" % (where, key))


def test_every_schema_has_its_typeddict():
    flags = [flags_of(n) for n in schema_files()]
    assert sorted(DOCUMENTS) == sorted(flags), "TypedDicts for flags %s, schemas for %s" % (sorted(DOCUMENTS), flags)


@pytest.mark.parametrize("name", schema_files())
def test_typeddicts_match_the_schema(name):
    with open(os.path.join(SCHEMA_DIR, name)) as f:
        root = json.load(f)
    cls = DOCUMENTS.get(flags_of(name))
    assert cls is not None, "no TypedDict for " + name
    check_object(cls, root, root, name)
