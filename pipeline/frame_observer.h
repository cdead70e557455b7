// Optional watchers of the frame path and of one recognition pass: test
// tooling (the trace) sees each stage's images and numbers as the path itself
// makes them, so it never has to redo a step. Production passes null, and a
// stage then costs one pointer test. An observer is handed to one call and
// kept by nothing, so calls on several threads each have their own.
//
// Every image and list is the path's own, valid only during the callback;
// an observer copies what it keeps and changes nothing.
#pragma once

#include <string>
#include <vector>

#include "image/myMat.h"
#include "pipeline/result_set.h"

using DigitCorners = std::vector<std::vector<myPoint_<int>>>;

class PassObserver {
public:
    virtual ~PassObserver() = default;

    // The panel as the pass reads it: inverted first when the pass inverts.
    virtual void passInput(const myMat& /*grey*/) {}
    // After the digit-area extraction: the grey image as it adjusted it in
    // place, the first full-size binarisation (ink 255 on 0), the digit-area
    // crop (ink 0 on 255; empty when none was found, and the pass ends) and
    // the crop's origin in the panel.
    virtual void digitArea(const myMat& /*grey*/, const myMat& /*binaryFull*/, const myMat& /*crop*/,
                           int /*offsetX*/, int /*offsetY*/) {}
    // Only in a pass that checks its confidence.
    virtual void colourConfidence(int /*colorOk*/) {}
    // The dilated, thresholded crop, its sheared copy and the sheared grey
    // and full binarisation, with the slant and the component count.
    virtual void shear(const myMat& /*binaryCrop*/, const myMat& /*shearedCrop*/, const myMat& /*shearedGrey*/,
                       const myMat& /*shearedFull*/, float /*slant*/, int /*componentCount*/) {}
    // The segmentation's digit images per entry, with the main and the
    // alternative box of each in the sheared panel.
    virtual void segmentation(int /*entryCount*/, const std::vector<std::vector<myMat>>& /*digitImages*/,
                              const DigitCorners& /*topLefts*/, const DigitCorners& /*bottomRights*/,
                              const DigitCorners& /*altTopLefts*/, const DigitCorners& /*altBottomRights*/) {}
    // One entry's digit codes and reliabilities as read, and its point
    // position (-1: none), before the entry is formatted or dropped.
    virtual void entryRead(int /*entry*/, const std::vector<int>& /*codes*/,
                           const std::vector<float>& /*reliabilities*/, int /*pointPosition*/) {}
    // What the pass returns, corners back in the unsheared panel.
    virtual void passResult(const std::vector<std::string>& /*numbers*/,
                            const std::vector<std::vector<float>>& /*reliabilities*/,
                            const DigitCorners& /*topLefts*/, const DigitCorners& /*bottomRights*/,
                            int /*digitCount*/, int /*unreadableCount*/, int /*confident*/) {}
};

class FrameObserver : public PassObserver {
public:
    // The rounded region in the frame and the region after the quarter turn.
    virtual void regionTurned(const myRect_<int>& /*region*/, const myMat& /*turnedRegion*/) {}
    // The panel rectangle in the turned region.
    virtual void panelFound(const myRect_<int>& /*display*/) {}
    // The panel resized for the passes; not called when it rounds to nothing.
    virtual void panelResized(const myMat& /*panel*/, bool /*upscaled*/) {}
    virtual void polarity(int /*polarity*/) {}
    // A recognition pass begins; its own stages follow.
    virtual void passStarts(WhichSet /*set*/, int /*invertInput*/, int /*check*/) {}
    virtual void resultSetChosen(WhichSet /*which*/, const TextBox& /*text*/) {}
    // Every detected glare spot, and those kept for the reading.
    virtual void glints(const std::vector<myRect_<int>>& /*detected*/, const std::vector<float>& /*fills*/,
                        const std::vector<int>& /*classes*/, const std::vector<myRect_<int>>& /*kept*/) {}
    // The chosen set after the line arrangement, still in the resized panel.
    virtual void linesArranged(const ResultSet& /*chosen*/, WhichSet /*which*/) {}
};
