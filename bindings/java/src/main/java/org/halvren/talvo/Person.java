package org.halvren.talvo;

import org.jetbrains.annotations.NotNull;
import org.jetbrains.annotations.Nullable;

/**
 * One {@code podcast:person} of the channel or of a track: a credit (host,
 * guest, guitar, cover art designer). Immutable.
 */
public final class Person {
    private final String name;
    private final String role;
    private final String group;
    private final String img;
    private final String href;

    Person(String name, String role, String group, String img, String href) {
        this.name = name;
        this.role = role;
        this.group = group;
        this.img = img;
        this.href = href;
    }

    /**
     * The element's text, never empty.
     *
     * @return the person's name
     */
    public @NotNull String getName() {
        return name;
    }

    /**
     * The {@code role} attribute in lower case; {@code "host"} when absent.
     *
     * @return the person's role
     */
    public @NotNull String getRole() {
        return role;
    }

    /**
     * The {@code group} attribute in lower case; {@code "cast"} when absent.
     *
     * @return the role's group
     */
    public @NotNull String getGroup() {
        return group;
    }

    /**
     * The {@code img} attribute (a picture of the person), or null.
     *
     * @return the picture's URL, or null
     */
    public @Nullable String getImg() {
        return img;
    }

    /**
     * The {@code href} attribute (a page about the person), or null.
     *
     * @return the page's URL, or null
     */
    public @Nullable String getHref() {
        return href;
    }

    @Override
    public boolean equals(Object o) {
        if (this == o) return true;
        if (!(o instanceof Person)) return false;
        Person p = (Person) o;
        return name.equals(p.name) && role.equals(p.role) && group.equals(p.group) && Values.same(img, p.img)
                && Values.same(href, p.href);
    }

    @Override
    public int hashCode() {
        int h = name.hashCode();
        h = 31 * h + role.hashCode();
        h = 31 * h + group.hashCode();
        h = 31 * h + Values.hash(img);
        return 31 * h + Values.hash(href);
    }

    @Override
    public String toString() {
        return "Person{name=" + name + ", role=" + role + ", group=" + group + "}";
    }
}
