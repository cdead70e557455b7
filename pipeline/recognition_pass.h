// One recognition pass over the resized display panel for one polarity.
#pragma once

#include <string>
#include <vector>

#include "image/myMat.h"

// Reads every line of the panel `image` (inverted first when `invertInput`):
// one number string per kept line ("%d" per digit, ".%d" after the decimal
// point, -1 for an unreadable digit), one reliability and box per digit
// image, the digit-area crop and its origin. With `check` 1 the pass may
// declare itself `confident`. Returns 0 when no digit area was found, else 1.
// Out of memory as QV_segmentDigit: a failure mark left by an earlier call
// does not end this one.
int RUN_7SEGMENT_OCR(myMat image, std::vector<std::string>& numbers, std::vector<std::vector<float>>& reliabilities,
                     std::vector<std::vector<myPoint_<int>>>& topLefts,
                     std::vector<std::vector<myPoint_<int>>>& bottomRights, int& digitCount, int& unreadableCount,
                     int invertInput, int check, int& confident, int mode, myMat& binarizedOut, int& offsetX,
                     int& offsetY);

class PassObserver;
// The same pass, reporting its stages to `observer` when it is not null.
int recognitionPass(myMat image, std::vector<std::string>& numbers, std::vector<std::vector<float>>& reliabilities,
                    std::vector<std::vector<myPoint_<int>>>& topLefts,
                    std::vector<std::vector<myPoint_<int>>>& bottomRights, int& digitCount, int& unreadableCount,
                    int invertInput, int check, int& confident, int mode, myMat& binarizedOut, int& offsetX,
                    int& offsetY, PassObserver* observer);

// The pieces of the pass that decide on numbers alone.

// The inner part of a digit image, without the thin margins where the
// neighbouring strokes and the box edge leave traces.
myMat marginCrop(const myMat& image);
// A narrow first digit (a 1) is padded with white on its left up to the
// width w1 of the second, so the decoder sees it in a digit-shaped cell.
myMat padFirstDigit(const myMat& digit, int k, int n, int w0, int w1);
// Writes the number string of entry `entry` from its digit codes and point
// position; counts its tokens; gives unreadable digits without reliability
// the value 1. Returns false (nothing written) when no digit was readable.
bool formatEntry(const std::vector<int>& codes, std::vector<float>& lineReliabilities, int pointPosition, int entry,
                 std::string& text, int& digitCount, int& unreadableCount);
// Whether a checked pass can be trusted without running the other polarity.
int passConfident(int check, int colorOk, int mode, int digitCount, int unreadableCount,
                  const std::vector<std::string>& numbers);
