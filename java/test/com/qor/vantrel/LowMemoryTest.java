package com.qor.vantrel;

import static org.junit.jupiter.api.Assertions.*;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.io.File;
import java.nio.charset.StandardCharsets;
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

    // The JUnit launcher loads the classes through a class path of its own.
    static String jarOf(Class<?> c) throws Exception {
        return new File(c.getProtectionDomain().getCodeSource().getLocation().toURI()).getPath();
    }

    @Test
    void hugeFramesUnderAnAddressSpaceLimitEndInACatchableError() throws Exception {
        // A sanitizer runtime reserves terabytes of shadow memory and cannot
        // start under such a limit; an emulated JVM reserves its own.
        String preload = System.getenv("LD_PRELOAD");
        assumeTrue(preload == null || !preload.contains("asan"), "sanitizer build");
        assumeTrue(System.getProperty("os.arch").equals("amd64"), "not a native x86-64 JVM");
        assumeTrue(new File("/bin/sh").canExecute(), "no shell to set the limit");

        String java = System.getProperty("java.home") + File.separator + "bin" + File.separator + "java";
        List<String> cmd = new ArrayList<>(List.of("/bin/sh", "-c", "ulimit -v " + LIMIT_KB + " && exec \"$@\"", "sh",
                java, "-Xmx400m", "-Xss512k", "-XX:ReservedCodeCacheSize=32m", "-XX:MaxMetaspaceSize=64m",
                "-XX:CompressedClassSpaceSize=32m", "-XX:+UseSerialGC", "-XX:-UsePerfData",
                "-Djava.library.path=" + System.getProperty("java.library.path"),
                "-cp", jarOf(Child.class) + File.pathSeparator + jarOf(QUILN_JNI.class), Child.class.getName()));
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
        String ours = "16000: OutOfMemoryError after 0 callbacks: "
                      + "not enough native memory to read a frame of 16000 x 16000";
        assertTrue(out.contains(ours), out);
        for (int side : FRAME_SIDES)
            assertTrue(out.contains(side + ": read") || out.contains(side + ": OutOfMemoryError after 0 callbacks"),
                       out);
        assertTrue(out.contains("small frame: 4 callbacks"), out);
    }
}
