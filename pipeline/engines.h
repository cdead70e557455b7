// The engine objects and the call counter shared by every call. The native
// library load creates the engines; C++ callers without a Java VM use
// createEngines().
#pragma once

class CBinarizationEngine;
class CSegmentationEngine;
class CRecognitionEngine;
class CLcdDetectionEngine;
class CGlintDetectionEngine;

extern CBinarizationEngine* cbe;
extern CSegmentationEngine* cse;
extern CRecognitionEngine* cre;
extern CLcdDetectionEngine* cld;
extern CGlintDetectionEngine* cgd;
// Calls of the frame path so far; only ever incremented, atomically.
extern int flag;

// Creates the five engines once, in the order the library load uses; false,
// with none of them made, when memory ran out.
bool createEngines();
