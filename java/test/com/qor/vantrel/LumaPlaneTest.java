package com.qor.vantrel;

import static org.junit.jupiter.api.Assertions.*;

import java.io.File;
import java.nio.ByteBuffer;
import org.junit.jupiter.api.Test;

class LumaPlaneTest {
    /** A plane as a camera hands it over: rows of {@code stride} bytes, padding filled with junk, last row short. */
    static ByteBuffer plane(byte[] dense, int width, int height, int stride, boolean direct) {
        int size = stride * (height - 1) + width;
        ByteBuffer b = direct ? ByteBuffer.allocateDirect(size) : ByteBuffer.allocate(size);
        for (int i = 0; i < size; i++) b.put(i, (byte) 0xA5);
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++) b.put(y * stride + x, dense[y * width + x]);
        return b;
    }

    static byte[] pattern(int width, int height) {
        byte[] p = new byte[width * height];
        for (int i = 0; i < p.length; i++) p[i] = (byte) (i * 7 + i / width);
        return p;
    }

    @Test
    void copiesEveryRowWithoutItsPadding() {
        int[][] sizes = {{1, 1, 1}, {5, 3, 5}, {5, 3, 8}, {37, 11, 64}, {640, 480, 704}};
        for (int[] s : sizes) {
            int w = s[0], h = s[1], stride = s[2];
            byte[] dense = pattern(w, h);
            for (boolean direct : new boolean[] {false, true}) {
                ByteBuffer b = plane(dense, w, h, stride, direct);
                // The copy ignores where the caller left the buffer, and leaves it there.
                b.position(b.capacity() / 2);
                b.limit(b.capacity() / 2 + 1);
                int position = b.position(), limit = b.limit();
                assertArrayEquals(dense, LumaPlane.dense(b, stride, w, h), w + " x " + h + " stride " + stride);
                assertEquals(position, b.position());
                assertEquals(limit, b.limit());
            }
        }
    }

    @Test
    void refusesSizesThatDoNotFit() {
        ByteBuffer b = ByteBuffer.allocate(100);
        assertThrows(IllegalArgumentException.class, () -> LumaPlane.dense(b, 9, 10, 5));
        assertThrows(IllegalArgumentException.class, () -> LumaPlane.dense(b, 10, 0, 5));
        assertThrows(IllegalArgumentException.class, () -> LumaPlane.dense(b, 10, 10, -1));
        assertThrows(IndexOutOfBoundsException.class, () -> LumaPlane.dense(b, 20, 10, 6));
        assertEquals(100, LumaPlane.dense(b, 10, 10, 10).length);
    }

    @Test
    void aPaddedPlaneReadsAsItsDenseFrame() throws Exception {
        File samples = new File(System.getProperty("quiln.samples", "samples"));
        ReadFrame.Frame f = ReadFrame.load(new File(samples, "panel_125.png"));
        ByteBuffer padded = plane(f.pixels, f.width, f.height, f.width + 96, true);
        byte[] copied = LumaPlane.dense(padded, f.width + 96, f.width, f.height);
        QUILN_JNI reader = new QUILN_JNI();
        QuilnReading fromPlane = ReadFrame.read(reader, new ReadFrame.Frame(copied, f.width, f.height), 0);
        QuilnReading fromFile = ReadFrame.read(reader, f, 0);
        assertEquals("12.5", fromPlane.firstLine());
        assertArrayEquals(fromFile.codes, fromPlane.codes);
        assertArrayEquals(fromFile.lefts, fromPlane.lefts);
    }
}
