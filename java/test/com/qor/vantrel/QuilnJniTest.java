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
