package com.qor.vantrel;

import static org.junit.jupiter.api.Assertions.*;

import java.io.File;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.Arguments;

class QuilnJniTest {
    static final QUILN_JNI reader = new QUILN_JNI();
    static final File samples = new File(System.getProperty("quiln.samples", "samples"));

    static ReadFrame.Frame sample(String name) throws Exception {
        return ReadFrame.load(new File(samples, name));
    }

    static List<String> allCallbacks() {
        return List.of("setNumberArray", "setReliabilityArray", "setPositionArray", "setGlintPositionArray");
    }

    @Test
    void readsTheShippedSampleExactly() throws Exception {
        QuilnReading r = ReadFrame.read(reader, sample("panel_125.png"), 0);
        assertEquals(allCallbacks(), r.calls);
        assertEquals("12.5", r.firstLine());
        assertEquals(r.codes.length, r.reliabilities.length);
        assertEquals(r.codes.length, r.tops.length);
        for (int i = 0; i < r.codes.length; i++) {
            if (r.codes[i] >= 0) {
                assertTrue(r.reliabilities[i] >= 0 && r.reliabilities[i] <= 1);
                assertTrue(r.bottoms[i] > r.tops[i]);
            } else {
                assertEquals(1.0f, r.reliabilities[i]);
                assertEquals(r.codes[i], r.tops[i]);
            }
        }
    }

    @Test
    void blankFrameGivesFourEmptyCallbacks() {
        byte[] blank = new byte[320 * 240];
        Arrays.fill(blank, (byte) 180);
        QuilnReading r = new QuilnReading();
        assertEquals(1, reader.doQUILN(blank, 320, 240, 0, 0, 320, 238, 0, r));
        assertEquals(allCallbacks(), r.calls);
        assertEquals(0, r.codes.length);
        assertEquals(0, r.glintTops.length);
    }

    @Test
    void repeatedCallsAgreeAcrossThreads() throws Exception {
        ReadFrame.Frame a = sample("panel_125.png"), b = sample("panel_3847.png");
        QuilnReading wantA = ReadFrame.read(reader, a, 0), wantB = ReadFrame.read(reader, b, 0);
        QuilnReading again = ReadFrame.read(reader, a, 0);
        assertArrayEquals(wantA.codes, again.codes);
        assertArrayEquals(wantA.lefts, again.lefts);
        ExecutorService pool = Executors.newFixedThreadPool(8);
        List<Future<Boolean>> runs = new ArrayList<>();
        for (int t = 0; t < 8; t++) {
            final ReadFrame.Frame f = t % 2 == 0 ? a : b;
            final QuilnReading want = t % 2 == 0 ? wantA : wantB;
            runs.add(pool.submit(() -> {
                for (int i = 0; i < 50; i++) {
                    QuilnReading r = ReadFrame.read(reader, f, 0);
                    if (!Arrays.equals(r.codes, want.codes) || !Arrays.equals(r.reliabilities, want.reliabilities)
                            || !Arrays.equals(r.tops, want.tops) || !Arrays.equals(r.rights, want.rights)
                            || !Arrays.equals(r.glintTops, want.glintTops))
                        return false;
                }
                return true;
            }));
        }
        for (Future<Boolean> run : runs) assertTrue(run.get());
        pool.shutdown();
    }

    @Test
    void aRegionOfALargerFrameReadsAsTheSameRegionAlone() throws Exception {
        ReadFrame.Frame f = sample("panel_3847.png");
        QuilnReading want = ReadFrame.read(reader, f, 0);
        assertTrue(want.codes.length > 0);
        // Odd offsets and a frame wider than the region, with noise around it.
        int width = 1001, height = 1203, x0 = 333, y0 = 517;
        byte[] large = new byte[width * height];
        for (int i = 0; i < large.length; i++) large[i] = (byte) (i * 131 + i / width);
        for (int y = 0; y < f.height; y++) System.arraycopy(f.pixels, y * f.width, large, (y0 + y) * width + x0, f.width);
        QuilnReading got = new QuilnReading();
        reader.doQUILN(large, width, height, x0, y0, x0 + f.width, y0 + f.height - 2, 0, got);
        assertEquals(allCallbacks(), got.calls);
        assertArrayEquals(want.codes, got.codes);
        assertArrayEquals(want.reliabilities, got.reliabilities);
        assertArrayEquals(want.tops, got.tops);
        assertArrayEquals(want.lefts, got.lefts);
        assertArrayEquals(want.bottoms, got.bottoms);
        assertArrayEquals(want.rights, got.rights);
        assertArrayEquals(want.glintTops, got.glintTops);
        assertArrayEquals(want.glintRights, got.glintRights);
    }

    /**
     * A receiver that keeps the arrays it is handed and writes over them in each callback, as an app that
     * sorts them or replaces codes in place would.
     */
    public static class KeepingReceiver {
        int[] codes, tops, lefts, bottoms, rights, glintTops, glintLefts, glintBottoms, glintRights;
        float[] reliabilities;

        static void overwrite(int[] a, int base) {
            for (int i = 0; i < a.length; i++) a[i] = base + i;
        }

        public void setNumberArray(int[] c, int n) {
            codes = c;
            overwrite(c, 7000);
        }

        public void setReliabilityArray(float[] r, int n) {
            reliabilities = r;
            for (int i = 0; i < r.length; i++) r[i] = -2f - i;
        }

        public void setPositionArray(int[] t, int[] l, int[] b, int[] r, int n) {
            tops = t;
            lefts = l;
            bottoms = b;
            rights = r;
            overwrite(t, 1000);
            overwrite(l, 2000);
            overwrite(b, 3000);
            overwrite(r, 4000);
        }

        public void setGlintPositionArray(int[] t, int[] l, int[] b, int[] r, int n) {
            glintTops = t;
            glintLefts = l;
            glintBottoms = b;
            glintRights = r;
            overwrite(t, 5000);
            overwrite(l, 6000);
            overwrite(b, 8000);
            overwrite(r, 9000);
        }
    }

    static void assertStillOverwritten(int[] kept, int base, int length, String what) {
        assertEquals(length, kept.length, what);
        for (int i = 0; i < kept.length; i++) assertEquals(base + i, kept[i], what + "[" + i + "]");
    }

    /** The shipped sample (entries, no glare) and, when the real frames are there, one with glare spots. */
    static List<Arguments> framesToKeep() throws Exception {
        List<Arguments> frames = new ArrayList<>(List.of(Arguments.of("panel_125.png", sample("panel_125.png"))));
        File realFrames = new File(samples.getAbsoluteFile().getParentFile().getParentFile(), "shared/frames");
        File glare = new File(realFrames, "gaspump/038c8b68db9d506d2e0a1fa002ae83c50d43e1ab.png");
        if (glare.isFile()) frames.add(Arguments.of("frame with glare", ReadFrame.load(glare)));
        return frames;
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("framesToKeep")
    void arraysTheReceiverKeepsAreItsOwnAfterTheCall(String what, ReadFrame.Frame f) {
        QuilnReading want = ReadFrame.read(reader, f, 0);
        assertTrue(want.codes.length > 0, what + ": nothing read");
        if (!what.startsWith("panel")) assertTrue(want.glintTops.length > 0, what + ": no glare spot");
        KeepingReceiver k = new KeepingReceiver();
        reader.doQUILN(f.pixels, f.width, f.height, 0, 0, f.width, f.height - 2, 0, k);
        int n = want.codes.length, g = want.glintTops.length;
        assertStillOverwritten(k.codes, 7000, n, "codes");
        assertEquals(n, k.reliabilities.length);
        for (int i = 0; i < n; i++) assertEquals(-2f - i, k.reliabilities[i], "reliabilities[" + i + "]");
        assertStillOverwritten(k.tops, 1000, n, "tops");
        assertStillOverwritten(k.lefts, 2000, n, "lefts");
        assertStillOverwritten(k.bottoms, 3000, n, "bottoms");
        assertStillOverwritten(k.rights, 4000, n, "rights");
        assertStillOverwritten(k.glintTops, 5000, g, "glint tops");
        assertStillOverwritten(k.glintLefts, 6000, g, "glint lefts");
        assertStillOverwritten(k.glintBottoms, 8000, g, "glint bottoms");
        assertStillOverwritten(k.glintRights, 9000, g, "glint rights");
        // The next call hands over fresh arrays with the reading in them.
        QuilnReading again = ReadFrame.read(reader, f, 0);
        assertArrayEquals(want.codes, again.codes);
        assertArrayEquals(want.glintRights, again.glintRights);
    }

    /** A receiver without the glint callback. */
    public static class PartialReceiver {
        public final List<String> calls = new ArrayList<>();
        public void setNumberArray(int[] c, int n) { calls.add("setNumberArray"); }
        public void setReliabilityArray(float[] r, int n) { calls.add("setReliabilityArray"); }
        public void setPositionArray(int[] a, int[] b, int[] c, int[] d, int n) { calls.add("setPositionArray"); }
    }

    /** A receiver whose second callback throws. */
    public static class ThrowingReceiver extends QuilnReading {
        @Override
        public void setReliabilityArray(float[] r, int n) {
            calls.add("setReliabilityArray");
            throw new IllegalStateException("receiver refuses");
        }
    }

    static Arguments bad(String what, Class<? extends Throwable> type, String inMessage, byte[] frame, int w, int h,
                         int l, int t, int r, int b, Object receiver) {
        return Arguments.of(what, type, inMessage, frame, new int[] {w, h, l, t, r, b}, receiver);
    }

    static List<Arguments> badInputs() {
        byte[] small = new byte[100 * 80];
        return List.of(
                bad("null frame", NullPointerException.class, "frame", null, 100, 80, 0, 0, 100, 78, new QuilnReading()),
                bad("null receiver", NullPointerException.class, "receiver", small, 100, 80, 0, 0, 100, 78, null),
                bad("zero width", IllegalArgumentException.class, "width 0", small, 0, 80, 0, 0, 100, 78, new QuilnReading()),
                bad("negative height", IllegalArgumentException.class, "height -1", small, 100, -1, 0, 0, 100, 78, new QuilnReading()),
                bad("size overflows", IllegalArgumentException.class, "65536", small, 65536, 65536, 0, 0, 100, 78, new QuilnReading()),
                bad("array too short", IllegalArgumentException.class, "8000 bytes", small, 100, 81, 0, 0, 100, 78, new QuilnReading()),
                bad("region too narrow", IllegalArgumentException.class, "right 3", small, 100, 80, 0, 0, 3, 78, new QuilnReading()),
                bad("region too low", IllegalArgumentException.class, "bottom 0", small, 100, 80, 0, 0, 100, 0, new QuilnReading()),
                bad("region past the right edge", IllegalArgumentException.class, "100 x 80", small, 100, 80, 8, 0, 112, 78, new QuilnReading()),
                bad("region past the bottom", IllegalArgumentException.class, "100 x 80", small, 100, 80, 0, 4, 100, 82, new QuilnReading()),
                bad("negative left", IllegalArgumentException.class, "left -4", small, 100, 80, -4, 0, 96, 78, new QuilnReading()),
                bad("receiver lacks a callback", NoSuchMethodError.class, "setGlintPositionArray", small, 100, 80, 0, 0, 100, 78, new PartialReceiver()),
                bad("callback throws", IllegalStateException.class, "refuses", small, 100, 80, 0, 0, 100, 78, new ThrowingReceiver()));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("badInputs")
    void badInputThrowsAndTheReaderStaysUsable(String what, Class<? extends Throwable> type, String inMessage,
                                               byte[] frame, int[] g, Object receiver) throws Exception {
        Throwable thrown = assertThrows(type, () -> reader.doQUILN(frame, g[0], g[1], g[2], g[3], g[4], g[5], 0, receiver));
        assertTrue(thrown.getMessage() != null && thrown.getMessage().contains(inMessage),
                what + ": message was " + thrown.getMessage());
        if (receiver instanceof PartialReceiver)
            assertEquals(List.of("setNumberArray", "setReliabilityArray", "setPositionArray"), ((PartialReceiver) receiver).calls);
        if (receiver instanceof ThrowingReceiver)
            assertEquals(List.of("setNumberArray", "setReliabilityArray"), ((ThrowingReceiver) receiver).calls);
        assertEquals("12.5", ReadFrame.read(reader, sample("panel_125.png"), 0).firstLine());
    }
}
