#include "pipeline/engines.h"

#include "engines/CBinarizationEngine.h"
#include "engines/CGlintDetectionEngine.h"
#include "engines/CLcdDetectionEngine.h"
#include "engines/CRecognitionEngine.h"
#include "engines/CSegmentationEngine.h"

void createEngines() {
    if (cbe != nullptr) return;
    cbe = new CBinarizationEngine();
    cse = new CSegmentationEngine();
    cre = new CRecognitionEngine();
    cld = new CLcdDetectionEngine();
    cgd = new CGlintDetectionEngine();
    flag = 0;
}
