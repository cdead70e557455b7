package com.qor.vantrel;

import java.awt.image.BufferedImage;
import java.io.File;
import java.io.IOException;
import javax.imageio.ImageIO;

/**
 * Example: reads the seven-segment number in an image file (PNG, JPEG, BMP).
 *
 * <p>Usage: {@code java -Djava.library.path=<dir of libQUILNLibs.so> -cp quiln.jar
 * com.qor.vantrel.ReadFrame <image> [mode]}. The upright image is turned a quarter
 * turn counterclockwise, as a phone camera in portrait delivers it, and read
 * whole. A camera frame of a phone held upright already lies that way: see
 * {@link LumaPlane} for handing over its Y plane.
 */
public final class ReadFrame {
    private ReadFrame() {}

    /** A grey frame turned on its side, ready for {@link QUILN_JNI#doQUILN}. */
    public static final class Frame {
        /** Pixels, row by row. */
        public final byte[] pixels;
        /** Columns and rows. */
        public final int width, height;

        Frame(byte[] pixels, int width, int height) {
            this.pixels = pixels;
            this.width = width;
            this.height = height;
        }
    }

    /** 8-bit grey pixels of an image, row by row. */
    public static byte[] grey(BufferedImage image) {
        int w = image.getWidth(), h = image.getHeight();
        BufferedImage g = new BufferedImage(w, h, BufferedImage.TYPE_BYTE_GRAY);
        g.getGraphics().drawImage(image, 0, 0, null);
        byte[] out = new byte[w * h];
        g.getRaster().getDataElements(0, 0, w, h, out);
        return out;
    }

    /** Turns an upright w x h grey image a quarter turn counterclockwise (h columns, w rows). */
    public static Frame turnCounterclockwise(byte[] upright, int w, int h) {
        byte[] out = new byte[w * h];
        // turned(i, j) = upright(j, w - 1 - i); the turned frame has h columns.
        for (int i = 0; i < w; i++)
            for (int j = 0; j < h; j++) out[i * h + j] = upright[j * w + (w - 1 - i)];
        return new Frame(out, h, w);
    }

    /** Reads a turned frame whole, in the given mode. */
    public static QuilnReading read(QUILN_JNI reader, Frame f, int mode) {
        QuilnReading r = new QuilnReading();
        reader.doQUILN(f.pixels, f.width, f.height, 0, 0, f.width, f.height - 2, mode, r);
        return r;
    }

    /** Loads an image file and turns it for reading. */
    public static Frame load(File file) throws IOException {
        BufferedImage image = ImageIO.read(file);
        if (image == null) throw new IOException("not an image: " + file);
        return turnCounterclockwise(grey(image), image.getWidth(), image.getHeight());
    }

    public static void main(String[] args) throws IOException {
        if (args.length < 1) {
            System.err.println("usage: ReadFrame <image> [mode]");
            System.exit(2);
        }
        int mode = args.length > 1 ? Integer.parseInt(args[1]) : 0;
        QuilnReading r = read(new QUILN_JNI(), load(new File(args[0])), mode);
        System.out.println("reading: " + r.firstLine());
        for (int l = 1; l < r.lineCount(); l++) System.out.println("line " + l + ": " + r.line(l));
        for (int i = 0; i < r.codes.length; i++) {
            if (r.codes[i] < -1) continue;
            System.out.printf("digit %2d  reliability %.3f  box top %d left %d bottom %d right %d%n", r.codes[i],
                    r.reliabilities[i], r.tops[i], r.lefts[i], r.bottoms[i], r.rights[i]);
        }
        for (int i = 0; i < r.glintTops.length; i++)
            System.out.printf("glint  top %d left %d bottom %d right %d%n", r.glintTops[i], r.glintLefts[i],
                    r.glintBottoms[i], r.glintRights[i]);
    }
}
