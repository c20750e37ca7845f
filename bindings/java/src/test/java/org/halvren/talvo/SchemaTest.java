package org.halvren.talvo;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.fasterxml.jackson.databind.JsonNode;
import java.io.File;
import java.io.IOException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.lang.reflect.ParameterizedType;
import java.lang.reflect.Type;
import java.util.HashSet;
import java.util.Iterator;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.TreeMap;
import java.util.TreeSet;
import org.junit.jupiter.api.Test;

/**
 * Feed, Track and Transcript against the published schemas (docs/schema/,
 * which the test command holds to the library's documents): a getter for
 * each member of every flag set's schema, none for anything else, each of a
 * Java type that carries the member's JSON type (an object type where the
 * member may be null). The objects below the root are reached from it, each
 * one's class from its getter's type, and every object of the schemas is
 * reached so.
 */
class SchemaTest {
    /** Getters that are no member of the document. */
    private static final String FEED_FLAGS = "flags";

    private static File schemaDir() {
        String dir = System.getProperty("talvo.schema");
        if (dir == null) throw new IllegalStateException("system property talvo.schema is not set");
        return new File(dir);
    }

    /** The members of one object over every flag set's schema: key to its schema. */
    private static Map<String, JsonNode> members(String object) throws IOException {
        File[] files = schemaDir().listFiles((d, name) -> name.endsWith(".schema.json"));
        assertTrue(files != null && files.length > 0, "no schemas in " + schemaDir());
        Map<String, JsonNode> out = new TreeMap<>();
        for (File f : files) {
            JsonNode root = JsonFeeds.MAPPER.readTree(f);
            JsonNode o = object.equals("root") ? root : root.path("$defs").path(object);
            if (o.isMissingNode()) continue;
            for (Iterator<Map.Entry<String, JsonNode>> it = o.get("properties").fields(); it.hasNext();) {
                Map.Entry<String, JsonNode> e = it.next();
                JsonNode before = out.put(e.getKey(), e.getValue());
                if (before != null) assertEquals(before, e.getValue(), f + ": " + e.getKey() + " differs between files");
            }
        }
        assertFalse(out.isEmpty(), "no members of " + object);
        return out;
    }

    /**
     * The document key of each public getter: getStreamUrl is "streamURL",
     * isExplicit "explicit".
     */
    private static Map<String, Method> getters(Class<?> c) {
        Map<String, Method> out = new TreeMap<>();
        for (Method m : c.getDeclaredMethods()) {
            int mod = m.getModifiers();
            if (!Modifier.isPublic(mod) || Modifier.isStatic(mod) || m.getParameterCount() != 0) continue;
            String n = m.getName();
            String bare;
            if (n.startsWith("get") && n.length() > 3) bare = n.substring(3);
            else if (n.startsWith("is") && n.length() > 2 && m.getReturnType() == boolean.class) bare = n.substring(2);
            else continue;
            String key = Character.toLowerCase(bare.charAt(0)) + bare.substring(1).replace("Url", "URL");
            out.put(key, m);
        }
        return out;
    }

    private static void assertHeldToSchema(Class<?> c, String object, String... notMembers) throws IOException {
        Map<String, JsonNode> schema = members(object);
        Map<String, Method> getters = getters(c);
        for (String n : notMembers) assertTrue(getters.remove(n) != null, c.getSimpleName() + " has no getter " + n);
        assertEquals(schema.keySet(), getters.keySet(),
                c.getSimpleName() + ": the getters are not the members of the schemas' " + object);
        for (Map.Entry<String, JsonNode> e : schema.entrySet()) {
            Method m = getters.get(e.getKey());
            JsonNode type = e.getValue().get("type");
            boolean nullable = false;
            String json;
            if (type == null && ref(e.getValue()) != null) {
                json = "object"; // one of the $defs, held to its class by a test of its own
                nullable = allowsNull(e.getValue());
            } else if (type == null) {
                json = "string"; // an enumeration of words
                assertTrue(e.getValue().has("enum"), e.getKey());
            } else if (type.isArray()) {
                assertEquals(2, type.size(), e.getKey());
                assertEquals("null", type.get(1).asText(), e.getKey());
                json = type.get(0).asText();
                nullable = true;
            } else {
                json = type.asText();
            }
            Class<?> r = m.getReturnType();
            String what = c.getSimpleName() + "." + m.getName() + " returns " + r.getName() + " for " + json
                    + (nullable ? " or null" : "");
            switch (json) {
                case "string": assertEquals(String.class, r, what); break;
                case "integer": assertTrue(r == long.class || r == int.class, what); break;
                case "number": assertEquals(double.class, r, what); break;
                case "boolean": assertEquals(boolean.class, r, what); break;
                case "array": assertEquals(List.class, r, what); break;
                case "object": assertTrue(!r.isPrimitive() && r.getPackage() == Feed.class.getPackage(), what); break;
                default: throw new AssertionError("a schema type this test does not know: " + json);
            }
            if (nullable) assertFalse(r.isPrimitive(), what);
        }
    }

    /** Every object name of the schemas' $defs. */
    private static Set<String> definitions() throws IOException {
        Set<String> out = new TreeSet<>();
        for (File f : schemaDir().listFiles((d, name) -> name.endsWith(".schema.json"))) {
            for (Iterator<String> it = JsonFeeds.MAPPER.readTree(f).path("$defs").fieldNames(); it.hasNext();)
                out.add(it.next());
        }
        return out;
    }

    /** The $defs name that a member's schema (or one of its anyOf/oneOf branches) refers to, or null. */
    private static String ref(JsonNode member) {
        if (member.has("$ref")) return member.get("$ref").asText().replaceFirst("^#/\\$defs/", "");
        for (String k : new String[] {"anyOf", "oneOf"}) {
            for (JsonNode branch : member.path(k)) {
                if (branch.has("$ref")) return ref(branch);
            }
        }
        return null;
    }

    /** Whether a member's schema allows null besides its type. */
    private static boolean allowsNull(JsonNode member) {
        JsonNode type = member.get("type");
        if (type != null && type.isArray()) {
            for (JsonNode t : type) if (t.asText().equals("null")) return true;
        }
        for (String k : new String[] {"anyOf", "oneOf"}) {
            for (JsonNode branch : member.path(k)) {
                if (branch.path("type").asText().equals("null")) return true;
            }
        }
        return false;
    }

    /**
     * Holds class {@code c} to the schemas' object {@code object}, then each
     * object it refers to, a member's own ($ref) or that of a list's items,
     * to the class its getter returns (the list's element type); records in
     * {@code reached} each object name held so.
     */
    private static void assertTreeHeldToSchema(Class<?> c, String object, Set<String> reached, String... notMembers)
            throws IOException {
        if (!reached.add(object)) return;
        Map<String, JsonNode> schema = members(object);
        Map<String, Method> getters = getters(c);
        for (String n : notMembers) assertTrue(getters.remove(n) != null, c.getSimpleName() + " has no getter " + n);
        assertEquals(schema.keySet(), getters.keySet(),
                c.getSimpleName() + ": the getters are not the members of the schemas' " + object);
        for (Map.Entry<String, JsonNode> e : schema.entrySet()) {
            Method m = getters.get(e.getKey());
            JsonNode member = e.getValue();
            String what = c.getSimpleName() + "." + m.getName();
            Class<?> r = m.getReturnType();
            if (allowsNull(member)) assertFalse(r.isPrimitive(), what + " may be null: no primitive type");
            String def = ref(member);
            if (def != null) {
                assertTrue(!r.isPrimitive() && r.getPackage() == Feed.class.getPackage(), what + " for " + def);
                assertTreeHeldToSchema(r, def, reached);
                continue;
            }
            if (!member.path("type").asText().equals("array")) continue; // the scalars: the tests above
            assertEquals(List.class, r, what);
            Type t = m.getGenericReturnType();
            assertTrue(t instanceof ParameterizedType, what + " is a List of some type");
            Type element = ((ParameterizedType) t).getActualTypeArguments()[0];
            JsonNode items = member.get("items");
            String itemDef = ref(items);
            if (itemDef != null) {
                assertTrue(element instanceof Class && ((Class<?>) element).getPackage() == Feed.class.getPackage(),
                        what + " lists " + element + " for " + itemDef);
                assertTreeHeldToSchema((Class<?>) element, itemDef, reached);
            } else {
                assertEquals("string", items.path("type").asText(), what + ": a list of a type this test does not know");
                assertEquals(String.class, element, what);
            }
        }
    }

    @Test
    void everyObjectOfTheSchemasHasAClassOfItsMembers() throws IOException {
        Set<String> reached = new HashSet<>();
        assertTreeHeldToSchema(Feed.class, "root", reached, FEED_FLAGS);
        Set<String> all = definitions();
        all.add("root");
        assertEquals(all, new TreeSet<>(reached), "the objects reached from the root are those of the schemas");
    }

    @Test
    void feedHasAGetterForEachRootMember() throws IOException {
        assertHeldToSchema(Feed.class, "root", FEED_FLAGS);
    }

    @Test
    void trackHasAGetterForEachTrackMember() throws IOException {
        assertHeldToSchema(Track.class, "track");
    }

    @Test
    void transcriptHasAGetterForEachTranscriptMember() throws IOException {
        assertHeldToSchema(Transcript.class, "transcript");
    }

    @Test
    void reportHasAGetterForEachReportMember() throws IOException {
        assertHeldToSchema(Report.class, "report");
        assertHeldToSchema(Report.Dropped.class, "dropped");
        assertEquals(Report.class, getters(Feed.class).get("report").getReturnType());
        assertEquals(Report.Dropped.class, getters(Report.class).get("dropped").getReturnType());
    }
}
