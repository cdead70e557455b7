package com.qor.vantrel;

/**
 * Entry point of the native seven-segment reader {@code libQUILNLibs.so}.
 *
 * <p>Loading this class loads the library. One call of {@link #doQUILN} reads
 * one grey camera frame and reports the result through the four callback
 * methods of the receiver (see {@link QuilnReading}).
 */
public class QUILN_JNI {
    static {
        System.loadLibrary("QUILNLibs");
    }

    /**
     * Reads the seven-segment numbers in a region of one frame.
     *
     * <p>The region is cut out (width {@code right - left} and height
     * {@code bottom - top + 2}, each rounded down to a multiple of 4) and turned a
     * quarter turn clockwise before it is read, as a phone camera held upright
     * delivers its frames on their side. Digit boxes are reported in the turned
     * region, glint boxes in the resized display panel.
     *
     * @param frame    8-bit grey pixels, row by row; at least {@code width * height} bytes
     * @param width    frame columns
     * @param height   frame rows
     * @param left     region's left column
     * @param top      region's top row
     * @param right    region's right column (exclusive)
     * @param bottom   region's bottom row (the region has two rows more)
     * @param mode     0: every line; 1: only the tallest line
     * @param receiver object with {@code setNumberArray([II)V}, {@code setReliabilityArray([FI)V},
     *                 {@code setPositionArray([I[I[I[II)V} and {@code setGlintPositionArray([I[I[I[II)V}
     * @return 1
     * @throws NullPointerException     if {@code frame} or {@code receiver} is null
     * @throws IllegalArgumentException if the frame size or the region is not usable
     */
    public native int doQUILN(byte[] frame, int width, int height, int left, int top, int right, int bottom,
                              int mode, Object receiver);
}
