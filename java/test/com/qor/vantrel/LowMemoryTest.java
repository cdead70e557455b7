package com.qor.vantrel;

import static org.junit.jupiter.api.Assertions.*;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.io.File;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.Test;

/**
 * A frame far too large for the process's memory must not take the app down:
 * a child JVM with a hard address-space limit reads one, and has to come back
 * with an OutOfMemoryError it can catch (or with a reading), then read a
 * small frame normally.
 */
class LowMemoryTest {
    // Address space of the child: room for a small JVM with a heap that holds
    // the largest frame, not for the copies that reading it needs. The
    // smaller frames run out of memory further down the frame path, or read.
    static final long LIMIT_KB = 1_600_000;
    static final int[] FRAME_SIDES = {16_000, 11_000, 9_000, 7_000};

    /** The child: reads each large frame, then a small one. */
    public static final class Child {
        public static void main(String[] args) {
            QUILN_JNI reader = new QUILN_JNI();
            for (int side : FRAME_SIDES) {
                byte[] frame = new byte[side * side];
                for (int i = 0; i < frame.length; i += 4099) frame[i] = (byte) (i * 31);
                QuilnReading r = new QuilnReading();
                try {
                    reader.doQUILN(frame, side, side, 0, 0, side, side - 2, 0, r);
                    System.out.println(side + ": read");
                } catch (OutOfMemoryError e) {
                    // A frame that was not read gets no callback.
                    System.out.println(side + ": OutOfMemoryError after " + r.calls.size() + " callbacks: "
                                       + e.getMessage());
                }
            }
            byte[] small = new byte[320 * 240];
            Arrays.fill(small, (byte) 180);
            QuilnReading r = new QuilnReading();
            reader.doQUILN(small, 320, 240, 0, 0, 320, 238, 0, r);
            System.out.println("small frame: " + r.calls.size() + " callbacks");
        }
    }

    /**
     * The child of the region test: reads a small frame alone, then the same pixels as a region of a large frame
     * (near its far corner), then a 4 x 4 region of the large frame, and prints what it read.
     * Arguments: the small frame's raw file, its width and height, and the large frame's side.
     */
    public static final class RegionChild {
        static String describe(QuilnReading r) {
            return r.calls.size() + " callbacks " + Arrays.toString(r.codes) + Arrays.toString(r.reliabilities)
                   + Arrays.toString(r.tops) + Arrays.toString(r.lefts) + Arrays.toString(r.bottoms)
                   + Arrays.toString(r.rights) + Arrays.toString(r.glintTops) + Arrays.toString(r.glintLefts)
                   + Arrays.toString(r.glintBottoms) + Arrays.toString(r.glintRights);
        }

        public static void main(String[] args) throws Exception {
            byte[] small = Files.readAllBytes(Path.of(args[0]));
            int w = Integer.parseInt(args[1]), h = Integer.parseInt(args[2]), side = Integer.parseInt(args[3]);
            QUILN_JNI reader = new QUILN_JNI();
            QuilnReading alone = new QuilnReading();
            reader.doQUILN(small, w, h, 0, 0, w, h - 2, 0, alone);
            System.out.println("alone: " + describe(alone));

            byte[] large = new byte[side * side];
            for (int i = 0; i < large.length; i += 7) large[i] = (byte) (i * 31);
            int x0 = side - w - 5, y0 = side - h - 3;
            for (int y = 0; y < h; y++) System.arraycopy(small, y * w, large, (y0 + y) * side + x0, w);
            QuilnReading inside = new QuilnReading();
            reader.doQUILN(large, side, side, x0, y0, x0 + w, y0 + h - 2, 0, inside);
            System.out.println("inside: " + describe(inside));
            QuilnReading corner = new QuilnReading();
            reader.doQUILN(large, side, side, side - 4, side - 4, side, side - 2, 0, corner);
            System.out.println("4 x 4: " + corner.calls.size() + " callbacks");
            for (String line : Files.readAllLines(Path.of("/proc/self/status")))
                if (line.startsWith("VmPeak")) System.out.println(line);
        }
    }

    // The JUnit launcher loads the classes through a class path of its own.
    static String jarOf(Class<?> c) throws Exception {
        return new File(c.getProtectionDomain().getCodeSource().getLocation().toURI()).getPath();
    }

    /** Starts {@code main} in a child JVM whose address space is limited to {@code limitKb}; returns its output. */
    static String runLimited(long limitKb, Class<?> main, String... args) throws Exception {
        String java = System.getProperty("java.home") + File.separator + "bin" + File.separator + "java";
        List<String> cmd = new ArrayList<>(List.of("/bin/sh", "-c", "ulimit -v " + limitKb + " && exec \"$@\"", "sh",
                java, "-Xmx400m", "-Xss512k", "-XX:ReservedCodeCacheSize=32m", "-XX:MaxMetaspaceSize=64m",
                "-XX:CompressedClassSpaceSize=32m", "-XX:+UseSerialGC", "-XX:-UsePerfData",
                "-Djava.library.path=" + System.getProperty("java.library.path"),
                "-cp", jarOf(main) + File.pathSeparator + jarOf(QUILN_JNI.class), main.getName()));
        cmd.addAll(List.of(args));
        ProcessBuilder pb = new ProcessBuilder(cmd).redirectErrorStream(true);
        // Several OpenMP threads, so that the polarity test's team is started too.
        pb.environment().put("OMP_NUM_THREADS", "4");
        pb.environment().put("MALLOC_ARENA_MAX", "2");
        Process p = pb.start();
        assertTrue(p.waitFor(300, TimeUnit.SECONDS), "child JVM did not finish");
        String out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertFalse(out.contains("terminate called"), out);
        assertFalse(out.contains("SIGABRT") || out.contains("SIGSEGV") || out.contains("hs_err"), out);
        assertEquals(0, p.exitValue(), out);
        return out;
    }

    static void assumeLimitsWork() {
        // A sanitizer runtime reserves terabytes of shadow memory and cannot
        // start under such a limit; an emulated JVM reserves its own.
        String preload = System.getenv("LD_PRELOAD");
        assumeTrue(preload == null || !preload.contains("asan"), "sanitizer build");
        assumeTrue(System.getProperty("os.arch").equals("amd64"), "not a native x86-64 JVM");
        assumeTrue(new File("/bin/sh").canExecute(), "no shell to set the limit");
    }

    @Test
    void hugeFramesUnderAnAddressSpaceLimitEndInACatchableError() throws Exception {
        assumeLimitsWork();
        String out = runLimited(LIMIT_KB, Child.class);
        String ours = "16000: OutOfMemoryError after 0 callbacks: "
                      + "not enough native memory to read a frame of 16000 x 16000";
        assertTrue(out.contains(ours), out);
        for (int side : FRAME_SIDES)
            assertTrue(out.contains(side + ": read") || out.contains(side + ": OutOfMemoryError after 0 callbacks"),
                       out);
        assertTrue(out.contains("small frame: 4 callbacks"), out);
    }

    // Room for the child JVM with the large frame in its heap and the small
    // region's reading, not for one more copy of the frame (256 MB).
    static final long REGION_LIMIT_KB = 1_050_000;

    @Test
    void aSmallRegionOfAHugeFrameCostsOnlyTheRegionAndReadsAsTheRegionAlone() throws Exception {
        assumeLimitsWork();
        ReadFrame.Frame f = ReadFrame.load(new File(System.getProperty("quiln.samples", "samples"), "panel_125.png"));
        File raw = File.createTempFile("quiln-region", ".raw");
        try {
            Files.write(raw.toPath(), f.pixels);
            String out = runLimited(REGION_LIMIT_KB, RegionChild.class, raw.getPath(), String.valueOf(f.width),
                                    String.valueOf(f.height), "16000");
            String alone = out.lines().filter(l -> l.startsWith("alone: ")).findFirst().orElse("");
            assertTrue(alone.startsWith("alone: 4 callbacks [1, 2, -50, 5, -100]"), out);
            assertTrue(out.contains("inside: " + alone.substring("alone: ".length()) + "\n"), out);
            assertTrue(out.contains("4 x 4: 4 callbacks"), out);
        } finally {
            raw.delete();
        }
    }
}
