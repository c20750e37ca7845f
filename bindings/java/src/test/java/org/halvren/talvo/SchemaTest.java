package org.halvren.talvo;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.fasterxml.jackson.databind.JsonNode;
import java.io.File;
import java.io.IOException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.util.Iterator;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;
import org.junit.jupiter.api.Test;

/**
 * Feed, Track and Transcript against the published schemas (docs/schema/,
 * which the test command holds to the library's documents): a getter for
 * each member of every flag set's schema, none for anything else, each of a
 * Java type that carries the member's JSON type (an object type where the
 * member may be null).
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
            if (type == null && e.getValue().has("$ref")) {
                json = "object"; // one of the $defs, held to its class by a test of its own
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
