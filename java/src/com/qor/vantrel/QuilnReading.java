package com.qor.vantrel;

import java.util.ArrayList;
import java.util.List;

/**
 * Receiver of one {@link QUILN_JNI#doQUILN} call: keeps what the four callbacks deliver.
 *
 * <p>Entries are parallel arrays: a code per entry (a digit 0 to 9, -1 for an
 * unreadable digit, {@link #DECIMAL_POINT} for a decimal point and
 * {@link #LINE_END} after each line), its reliability and the digit's box as
 * top, left, bottom and right.
 */
public class QuilnReading {
    /** Code of a decimal point entry. */
    public static final int DECIMAL_POINT = -50;
    /** Code of the entry that closes a line. */
    public static final int LINE_END = -100;

    /** Entry codes. */
    public int[] codes = new int[0];
    /** Entry reliabilities, 0 to 1. */
    public float[] reliabilities = new float[0];
    /** Entry boxes (-50 or -100 in all four for points and line ends). */
    public int[] tops = new int[0], lefts = new int[0], bottoms = new int[0], rights = new int[0];
    /** Glare spot boxes in the resized panel. */
    public int[] glintTops = new int[0], glintLefts = new int[0], glintBottoms = new int[0], glintRights = new int[0];
    /** Names of the callbacks in the order they arrived. */
    public final List<String> calls = new ArrayList<>();

    /** Callback 1: the entry codes. */
    public void setNumberArray(int[] codes, int count) {
        calls.add("setNumberArray");
        this.codes = java.util.Arrays.copyOf(codes, count);
    }

    /** Callback 2: the entry reliabilities. */
    public void setReliabilityArray(float[] reliabilities, int count) {
        calls.add("setReliabilityArray");
        this.reliabilities = java.util.Arrays.copyOf(reliabilities, count);
    }

    /** Callback 3: the entry boxes. */
    public void setPositionArray(int[] tops, int[] lefts, int[] bottoms, int[] rights, int count) {
        calls.add("setPositionArray");
        this.tops = java.util.Arrays.copyOf(tops, count);
        this.lefts = java.util.Arrays.copyOf(lefts, count);
        this.bottoms = java.util.Arrays.copyOf(bottoms, count);
        this.rights = java.util.Arrays.copyOf(rights, count);
    }

    /** Callback 4: the glare spot boxes. */
    public void setGlintPositionArray(int[] tops, int[] lefts, int[] bottoms, int[] rights, int count) {
        calls.add("setGlintPositionArray");
        glintTops = java.util.Arrays.copyOf(tops, count);
        glintLefts = java.util.Arrays.copyOf(lefts, count);
        glintBottoms = java.util.Arrays.copyOf(bottoms, count);
        glintRights = java.util.Arrays.copyOf(rights, count);
    }

    /** The reading of line {@code index} (0 first): digits, '.' for a point, '?' for an unreadable digit. */
    public String line(int index) {
        StringBuilder text = new StringBuilder();
        int line = 0;
        for (int code : codes) {
            if (code == LINE_END) {
                if (line == index) return text.toString();
                line++;
                continue;
            }
            if (line != index) continue;
            if (code == DECIMAL_POINT) text.append('.');
            else if (code < 0) text.append('?');
            else text.append((char) ('0' + code));
        }
        return line == index ? text.toString() : "";
    }

    /** The first line's reading, or "" when nothing was read. */
    public String firstLine() {
        return line(0);
    }

    /** Number of lines read. */
    public int lineCount() {
        int n = 0;
        for (int code : codes) if (code == LINE_END) n++;
        return n;
    }
}
